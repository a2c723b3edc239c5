# The flags a Debian package is built with, all of Debian's hardening on, read from
# dpkg-buildflags when the build is configured, for the builds whose programs the package holds
# (SHOW_DEBIAN_FLAGS: the package's build and the main one, which the package test packs). The
# preprocessor's go with the compiler's, since CMake has no place of their own for them; they
# come before the build type's, so that Release's -O3 wins. Without -g: the packages are
# stripped, so debugging data would only lengthen the build (GCC's code is the same either way).
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "SHOW_DEBIAN_FLAGS needs dpkg-buildflags (Debian's package dpkg-dev)")
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source folder, whose name -ffile-prefix-map takes out of the programs.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            DEB_CXXFLAGS_MAINT_STRIP=-g ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(debian_${kind} "${flags}")
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
