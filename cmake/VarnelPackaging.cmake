# Install rules and the Debian package. `cmake --install` puts the program,
# its desktop entry, icons, AppStream metadata, manual page, copyright and
# changelog under the prefix; `cpack` (scripts/package) makes
# varnel_<version>_<arch>.deb of exactly those files. Tests, benchmarks,
# tools and the local back-end have no install rules, so they never reach it.

include(GNUInstallDirs)

install(TARGETS varnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VARNEL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VARNEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VARNEL_ICON_SOURCE_DIR}/${VARNEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS VARNEL_ICON_SIZES)
  install(FILES ${VARNEL_ICON_BUILD_DIR}/hicolor/${size}x${size}/apps/${VARNEL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants the manual page and the changelog compressed with gzip -9n
# (no name, no time stamp, so the package is reproducible).
find_program(VARNEL_GZIP gzip REQUIRED)
function(varnel_gzip source target)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${VARNEL_GZIP} -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()
set(varnel_packaging_build ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${varnel_packaging_build})
varnel_gzip(${PROJECT_SOURCE_DIR}/packaging/varnel.1 ${varnel_packaging_build}/varnel.1.gz)
varnel_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${varnel_packaging_build}/changelog.gz)
install(FILES ${varnel_packaging_build}/varnel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${varnel_packaging_build}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Equipe Varnel")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for veterinary teams' external visits")
# The long description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Varnel records the visits that veterinary staff make to customers: the
visit form and report, the list of visits with PDF reports, the customer,
objective and classification registries, a dashboard of visits per
responsible person and the users who can sign in. All data lives in the
team's hosted project.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe Varnel <equipe@varnel.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://varnel.app/")
# The libraries the binary links, computed by dpkg-shlibdeps; plus the SVG
# icon engine that draws the icon theme's icons, a plug-in no link names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# The Secret Service keeps the remembered password; a PDF viewer opens the
# reports; an icon theme gives the buttons their symbols; the position
# plug-ins let a visit record where it started and ended.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | kwalletmanager, xdg-utils, evince | okular | atril | qpdfview, breeze-icon-theme | adwaita-icon-theme, libqt6positioning6-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
