# Sourced by the tools that build in build-show: one configuration for all of them, so none
# rewrites the cache another made. Builds the targets named.
build_show() {
  cmake -S "$root" -B "$root/build-show" -DSHOW_TESTS=OFF -DSHOW_BENCH=OFF >/dev/null
  cmake --build "$root/build-show" --target "$@" -j"$(nproc)" >/dev/null
}
