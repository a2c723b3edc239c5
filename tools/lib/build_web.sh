# shellcheck shell=bash
# Sourced by the tools that build the show's web page: build_web configures and builds the web
# preset (build-web), saying so in one line at a terminal, its output kept in
# build-web/build.log and shown only when it fails; the page is then in build-web/web. Debian's emcc runs its helper scripts
# with the first `node` on PATH; one that is not Debian's own does not look in Debian's folder
# of node modules, where they find acorn. Debian's emscripten comes with its system libraries
# built, in a cache it keeps read-only: nothing is built on first use.
: "${root:?must be set to the project folder before this file is sourced}"
# shellcheck source=tools/lib/packages.sh
. "$root/tools/lib/packages.sh"
# The page ships the tool's default font, made into WOFF2 from Debian's DejaVu Sans Bold.
build_web() {
  ensure_packages woff2 fonts-dejavu-core || return 1
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  mkdir -p "$root/build-web"
  local log="$root/build-web/build.log"
  tell "building the page with emscripten in build-web (about a minute on two cores the first time)..."
  { (cd "$root" && cmake --preset web) &&
    cmake --build "$root/build-web" -j"$(($(nproc) < 6 ? $(nproc) : 6))"; } >"$log" 2>&1 ||
    { cat "$log" >&2; echo "the page's build failed; its output is above and in $log" >&2; return 1; }
}
