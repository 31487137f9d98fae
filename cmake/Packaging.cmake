# The Debian package: `make deb` configures with CMAKE_INSTALL_PREFIX=/usr
# and runs cpack in that build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vorna developers")
set(CPACK_PACKAGE_CONTACT "vorna developers <vorna@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen sysop message tool for BBS node message files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# CPack puts the summary first; this becomes the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vorna lets the operator of a bulletin-board system type a message of up
to ten lines, preview it and pick node 1, 2 or 3 from a framed light-bar
menu. The message is appended, framed by a coloured header and trailer
line, to that node's message file. The screen is an 80 x 25 PC text
screen in code page 437, drawn on the terminal through terminfo.")
# Library dependencies of a dynamically linked build (libtinfo6, libstdc++6,
# libc6 ...) come versioned from dpkg-shlibdeps; a static build has none.
# The terminfo database is data, read at run time either way, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ncurses-base")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ncurses-term")

include(CPack)
