# Sourced by the tools that build the show's web page in build-web. Debian's emcc runs its
# helper scripts with the first `node` on PATH; one that is not Debian's own does not look in
# Debian's folder of node modules, where they find acorn. Debian's emscripten comes with its
# system libraries built, in a cache it keeps read-only: nothing is built on first use.
build_web() {
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  local log="$root/build-web/configure.log"
  mkdir -p "$root/build-web"
  emcmake cmake -S "$root" -B "$root/build-web" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  cmake --build "$root/build-web" -j"$(($(nproc) < 6 ? $(nproc) : 6))" >/dev/null
}
