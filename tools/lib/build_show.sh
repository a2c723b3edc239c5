# shellcheck shell=bash
# Sourced by the tools that play or measure the show: builds the
# show's preset (build-show: the show, the recorder with its video, tavren-make and the
# reference SDL2 program, without tests or benchmarks), saying so in one line at a terminal,
# its output kept in build-show/build.log and shown only when it fails. Only this preset
# configures that folder, so no tool rewrites another's cache.
: "${root:?must be set to the project folder before this file is sourced}"
# shellcheck source=tools/lib/packages.sh
. "$root/tools/lib/packages.sh"

# What the show preset builds with: SDL for the show, FFmpeg's libraries for show-record
# --video, and tavren-make's picture, text and colour libraries with its default font (cairo
# draws colour emoji, where a font of them is installed).
show_packages=(g++ cmake make pkg-config libsdl2-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  libpango1.0-dev libcairo2-dev libpng-dev libjpeg-dev libwebp-dev libgif-dev liblcms2-dev libexif-dev
  fonts-dejavu-core)

build_show() {
  ensure_packages "${show_packages[@]}" || return 1
  mkdir -p "$root/build-show"
  local log="$root/build-show/build.log"
  tell "building the show, show-record and tavren-make in build-show (under a minute on two cores the first time)..."
  (cd "$root" && cmake --preset show && cmake --build --preset show -j"$(nproc)") >"$log" 2>&1 ||
    { cat "$log" >&2; echo "the show's build failed; its output is above and in $log" >&2; return 1; }
}
