# What is installed, and the Debian package: `make deb` configures with
# CMAKE_INSTALL_PREFIX=/usr and Debian's build flags, and runs cpack in that
# build tree. Debian wants the manual and the changelog gzipped, without a
# time stamp (-n) and at full compression (-9).
function(vorna_gzip source target)
  string(REGEX REPLACE "\\.gz$" "" plain ${target})
  add_custom_command(
    OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()
set(VORNA_MAN_GZ ${PROJECT_BINARY_DIR}/vorna.1.gz)
set(VORNA_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
vorna_gzip(${PROJECT_SOURCE_DIR}/docs/vorna.1 ${VORNA_MAN_GZ})
vorna_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${VORNA_CHANGELOG_GZ})
add_custom_target(vorna_gzipped_docs ALL DEPENDS ${VORNA_MAN_GZ} ${VORNA_CHANGELOG_GZ})

install(FILES ${VORNA_MAN_GZ} DESTINATION share/man/man1)
install(FILES packaging/copyright ${VORNA_CHANGELOG_GZ} DESTINATION share/doc/vorna)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vorna developers")
# A project address, not a person's.
set(CPACK_PACKAGE_CONTACT "vorna maintainers <maintainers@vorna-project.org>")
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
# The libraries (libtinfo6, libstdc++6, libc6 ...) come versioned from
# dpkg-shlibdeps. The terminfo database of common terminals is in the
# essential ncurses-base, which is never named; the descriptions of many
# more terminals are in ncurses-term.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")

include(CPack)
