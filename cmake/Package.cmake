# The Debian package, made by CPack (scripts/package): a tree configured with
# CMAKE_INSTALL_PREFIX=/usr, so that the driver folder takes the multiarch
# triplet, and packed under /usr.

# What Debian asks of a package beside the installed tree: the copyright file
# in the machine-readable format and a changelog. Left out of a plain
# install, which carries LICENSE instead.
configure_file(packaging/copyright.in copyright @ONLY)
execute_process(COMMAND date -u -R -d @${DULO517_RELEASE_EPOCH}
                OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(DULO517_MAINTAINER "dulo517 maintainers <maintainers@users.noreply.c-seed-6e9dfdf7.example>")
# The release notes are kept in the AppStream metadata alone.
string(CONCAT changelog
  "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}; its notes are in\n"
  "    /usr/${CMAKE_INSTALL_DATADIR}/metainfo/${DULO517_APPSTREAM_ID}.metainfo.xml.\n\n"
  " -- ${DULO517_MAINTAINER}  ${release_time}\n")
# Written only when it changes, so that a new configure does not compress it again.
file(CONFIGURE OUTPUT changelog CONTENT "${changelog}")
add_custom_command(
  OUTPUT changelog.gz
  COMMAND gzip -9 -n -c changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(debian_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DULO517_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bench tester for the DULO-517 measuring module on the parallel port")
# One package with the simulated programs too: they are small, and with them
# a technician checks an installation without the module.
set(CPACK_PACKAGE_DESCRIPTION [=[
dulo517 tests the DULO-517 measuring module on the PC's parallel port:
its window shows the module's control byte, switches its working mode,
sets its DAC, measures its converter's frequency and finds its address.
dulo517ctl does the same from a shell, with readings as text, CSV or
JSON lines and their trend charts.

dulo517-sim and dulo517ctl-sim run the same programs on a simulated
module. They are small, and ship here so that a technician can check an
installation without the module.

The package loads the kernel modules parport_pc and ppdev at boot. Each
user who drives the module must then join group lp
(sudo usermod -aG lp USER) and log in again, and the port must be set to
PS/2, EPP or ECP mode in the firmware setup.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${DULO517_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries from the binaries themselves; the window's and the
# certificate's font; and what Qt loads at run time, which dpkg-shlibdeps
# cannot see: the SQLite driver of the results store and the offscreen
# platform that the certificate and the plots are drawn on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
# The installed tree and the Debian files, without LICENSE, in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
