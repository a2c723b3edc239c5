# Sourced by the tools that build the show's web page: build_web [DIR] configures and builds it
# in DIR (build-web by default); the page is then in DIR/web. Debian's emcc runs its helper
# scripts with the first `node` on PATH; one that is not Debian's own does not look in Debian's
# folder of node modules, where they find acorn. Debian's emscripten comes with its system
# libraries built, in a cache it keeps read-only: nothing is built on first use.
build_web() {
  local dir=${1:-$root/build-web}
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  mkdir -p "$dir"
  local log="$dir/configure.log"
  emcmake cmake -S "$root" -B "$dir" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  cmake --build "$dir" -j"$(($(nproc) < 6 ? $(nproc) : 6))" >/dev/null
}
