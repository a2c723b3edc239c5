# shellcheck shell=bash
# Sourced by the tools that build the show's web page: build_web configures and builds the web
# preset (build-web), saying so in one line at a terminal, its output kept in
# build-web/build.log and shown only when it fails; the page is then in build-web/web. It makes
# sure of the Debian packages it builds with first, as tools/show does. Debian's emcc runs its
# helper scripts with the first `node` on PATH; one that is not Debian's own does not look in Debian's folder
# of node modules, where they find acorn. Debian's emscripten comes with its system libraries
# built, in a cache it keeps read-only: nothing is built on first use.
: "${root:?must be set to the project folder before this file is sourced}"
# shellcheck source=tools/lib/packages.sh
. "$root/tools/lib/packages.sh"
# What the page builds with: CMake and make, Debian's emscripten and the Node it runs on, and
# the tool's default font, which the page ships made into WOFF2 from Debian's DejaVu Sans Bold.
# npm (which Debian's nodejs only suggests) bundles Save video's muxer: without it the page is
# built all the same, without Save video, and this says so.
web_packages=(cmake make emscripten nodejs woff2 fonts-dejavu-core)

build_web() {
  ensure_packages "${web_packages[@]}" || return 1
  local no_npm=
  if ! command -v npm >/dev/null; then
    ensure_packages npm || no_npm="no npm, which bundles its muxer (sudo apt-get install -y npm)"
  fi
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  mkdir -p "$root/build-web"
  local log="$root/build-web/build.log"
  tell "building the page with emscripten in build-web (about a minute on two cores the first time)..."
  { (cd "$root" && cmake --preset web) &&
    cmake --build "$root/build-web" -j"$(($(nproc) < 6 ? $(nproc) : 6))"; } >"$log" 2>&1 ||
    { cat "$log" >&2; echo "the page's build failed; its output is above and in $log" >&2; return 1; }
  [ -e "$root/build-web/web/save-video.js" ] ||
    echo "web: the page is built without Save video: ${no_npm:-its bundling is missing, see $log}" >&2
}
