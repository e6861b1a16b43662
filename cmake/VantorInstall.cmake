# What an install holds: the release programs (the desktop program with the
# daemon and the control tool beside it), the menu entry, the icon in the
# hicolor sizes and the AppStream metainfo; and the Debian package of the
# same files (cpack -G DEB), with the copyright and changelog that Debian
# asks of every package and the daemon's AppArmor profile. scripts/install
# lays the same files out per user, without the profile.

include(GNUInstallDirs)

# The version is the program's own constant.
set(version_source ${PROJECT_SOURCE_DIR}/ui/src/native/app_context.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${version_source})
file(STRINGS ${version_source} version_line REGEX "kVersion = \"[^\"]+\"")
if(NOT version_line MATCHES "\"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
  message(FATAL_ERROR "no kVersion in ${version_source}")
endif()
set(VANTOR_VERSION ${CMAKE_MATCH_1} CACHE INTERNAL "The programs' version")

# The release date is the source's: the last commit's, else today's.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%cs
                OUTPUT_VARIABLE VANTOR_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%cD
                OUTPUT_VARIABLE VANTOR_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VANTOR_RELEASE_DATE OR NOT VANTOR_RELEASE_DATE_RFC2822)
  string(TIMESTAMP VANTOR_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP VANTOR_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

if(VANTOR_ENVIRONMENT STREQUAL "staging")
  set(VANTOR_DEEP_LINK_SCHEME vantor-desktop-staging)
else()
  set(VANTOR_DEEP_LINK_SCHEME vantor-desktop)
endif()

set(desktop_source ${PROJECT_SOURCE_DIR}/ui/desktop)
set(desktop_out ${PROJECT_BINARY_DIR}/desktop)
set(VANTOR_APP_ID games.vantor.desktop)
# The system's entry finds the program on the PATH; scripts/install writes
# its own with the launcher's full path.
set(VANTOR_ENTRY_EXEC vantor-desktop-ui)
configure_file(${desktop_source}/${VANTOR_APP_ID}.desktop.in ${desktop_out}/${VANTOR_APP_ID}.desktop @ONLY)
configure_file(${desktop_source}/${VANTOR_APP_ID}.metainfo.xml.in ${desktop_out}/${VANTOR_APP_ID}.metainfo.xml @ONLY)
configure_file(${desktop_source}/debian/changelog.in ${desktop_out}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${desktop_out}/changelog OUTPUT_FILE ${desktop_out}/changelog.gz
                RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
  message(FATAL_ERROR "gzip failed on the package's changelog")
endif()

# Folders as a system install has them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The install takes what the release programs' build made; it never builds
# the whole tree (its tests) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS vantor-desktop-ui vantor-desktop-daemon vantor-desktop-game-init vantor-desktop-control
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES ${desktop_out}/${VANTOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(DIRECTORY ${desktop_source}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT desktop)
install(FILES ${desktop_out}/${VANTOR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
install(FILES ${desktop_source}/debian/copyright ${desktop_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantor-desktop COMPONENT package)
# The daemon's AppArmor profile, which gives it user namespaces where the
# system restricts them; the maintainer scripts load it and take it out.
install(FILES ${PROJECT_SOURCE_DIR}/ui/desktop/apparmor/vantor-desktop-daemon
        DESTINATION /etc/apparmor.d COMPONENT package)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor-desktop)
set(CPACK_PACKAGE_VERSION ${VANTOR_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantor Games")
set(CPACK_PACKAGE_CONTACT "Vantor Games <desktop@vantor.games>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Vantor game platform")
set(CPACK_PACKAGE_DESCRIPTION
    "Browse the Vantor catalogue and store, buy games, items and Sparks, and\n\
download, install, update and play games, with friends, parties, messages\n\
and invitations. Installed this way the program does not update itself:\n\
the system's package manager updates it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vantor.games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${desktop_source}/debian/conffiles ${desktop_source}/debian/postinst
    ${desktop_source}/debian/prerm ${desktop_source}/debian/postrm)
include(CPack)

# The files as written, checked by the desktop's own validators.
if(VANTOR_BUILD_TESTS)
  add_test(NAME desktop_files_validate
    COMMAND sh -c "desktop-file-validate \"$1\" && appstreamcli validate --no-net \"$2\"" validate
            ${desktop_out}/${VANTOR_APP_ID}.desktop ${desktop_out}/${VANTOR_APP_ID}.metainfo.xml)
  set_tests_properties(desktop_files_validate PROPERTIES LABELS unit)
endif()
