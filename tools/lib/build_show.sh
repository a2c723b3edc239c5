# shellcheck shell=bash
# Sourced by the tools that play or measure the show: builds the show's preset (build-show: the
# show, the recorder and the reference SDL2 program, without tests or benchmarks), quiet unless
# it fails. Only this preset configures that folder, so no tool rewrites another's cache.
: "${root:?must be set to the project folder before this file is sourced}"
build_show() {
  mkdir -p "$root/build-show"
  local log="$root/build-show/build.log"
  (cd "$root" && cmake --preset show && cmake --build --preset show -j"$(nproc)") >"$log" 2>&1 ||
    { cat "$log" >&2; echo "the show's build failed; its output is above and in $log" >&2; return 1; }
}
