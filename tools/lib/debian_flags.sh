# shellcheck shell=bash
# Sourced by tools/package and tools/test: the flags a Debian package is built with, all of
# Debian's hardening on, as CMake's cache takes them. The preprocessor's go with the compiler's,
# since CMake has no place of their own for them; Release's -O3 comes after them and wins.
# tools/test builds its g++ Release build with them, so that the packages the suite tests are
# packed from that build instead of a build of their own.

# debian_flag_args: prints the -D arguments for cmake's configure step, one a line. Without
# -g: the packages are stripped, so debugging data would only lengthen the build (GCC's code is
# the same with it or without).
debian_flag_args() {
  local cxxflags ldflags
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" || return 1
  ldflags=$(dpkg-buildflags --get LDFLAGS) || return 1
  printf '%s\n' "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
}
