# What `cmake --install` puts on a system, and the Debian package CPack makes of it: the show as
# `tavren` with its two bitmaps, a link on the PATH, a desktop entry, the manual page and the
# package's copyright and changelog. Nothing else of the build is installed.
include(GNUInstallDirs)

# The program reads its bitmaps from the directory its executable is in (the kernel's name for
# it, so through any link), so the executable and its art live together in a folder of their
# own and the PATH gets a relative link to them, which holds under any prefix or DESTDIR.
set(TAVREN_INSTALL_PKGDIR "lib/tavren" CACHE STRING
    "Folder of the executable and its bitmaps, relative to the installation prefix")
foreach(dir TAVREN_INSTALL_PKGDIR CMAKE_INSTALL_BINDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix, for the relative link: ${${dir}}")
  endif()
endforeach()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The executable keeps its build name `show` in the build folder, where the tests and tools run
# it; installed, it is called `tavren`. install(TARGETS) cannot rename and install(PROGRAMS)
# does not strip, so --strip (and the package) strip it here, of the sections Debian's own
# packages leave out too.
install(PROGRAMS $<TARGET_FILE:show> DESTINATION ${TAVREN_INSTALL_PKGDIR} RENAME tavren)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TAVREN_INSTALL_PKGDIR}/tavren\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${CMAKE_SOURCE_DIR}/assets/tavren1.bmp ${CMAKE_SOURCE_DIR}/assets/tavren2.bmp
        DESTINATION ${TAVREN_INSTALL_PKGDIR})

file(RELATIVE_PATH link_target "/${CMAKE_INSTALL_BINDIR}" "/${TAVREN_INSTALL_PKGDIR}/tavren")
set(staged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${staged})
file(CREATE_LINK ${link_target} ${staged}/tavren SYMBOLIC)
install(FILES ${staged}/tavren DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/tavren.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)

# The manual page and the changelog go compressed, as Debian has them: gzip -n keeps the name
# and time out of the file, so the same sources make the same package.
find_program(GZIP gzip REQUIRED)
foreach(doc docs/tavren.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${staged}/${name}.gz
    COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/${doc} > ${staged}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc} VERBATIM)
endforeach()
add_custom_target(install-docs ALL DEPENDS ${staged}/tavren.1.gz ${staged}/changelog.gz)
install(FILES ${staged}/tavren.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${staged}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: tavren_VERSION_ARCH.deb, its library dependencies (SDL2's run time among
# them) read off the executable by dpkg-shlibdeps.
set(TAVREN_PACKAGE_MAINTAINER "The Tavren authors <tavren@example.org>" CACHE STRING
    "The Debian package's maintainer, name and address")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME tavren)
set(CPACK_PACKAGE_VENDOR "The Tavren authors")
set(CPACK_PACKAGE_CONTACT "${TAVREN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen presentation of a picture and ten captions")
set(CPACK_PACKAGE_DESCRIPTION
"Tavren takes the screen at 640 x 480, fades a picture in from black,
cross-fades ten captions over it one after another, fades out to black and
gives the screen back. Escape ends it at once. Options choose a window instead
of the full screen, the monitor, and how the page is scaled to a larger screen.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
