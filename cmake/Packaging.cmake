# Installed files and installers: a .deb on Linux, an NSIS installer on
# Windows (cpack -G NSIS after a release build; Qt is deployed beside the
# programs by windeployqt in the install step cpack runs while staging).
include(GNUInstallDirs)

install(TARGETS veltrane veltrane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32 AND CMAKE_CROSSCOMPILING)
    # The mingw-w64 cross-build runs its tests under wine from the build
    # folder: windeployqt is a Windows host's tool.
elseif(WIN32)
    # windeployqt copies the Qt libraries and plugins the programs need,
    # the TLS backends included, so that HTTPS downloads work.
    find_program(WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/bin" "${Qt6_DIR}/../../../bin" REQUIRED)
    install(CODE "execute_process(COMMAND \"${WINDEPLOYQT}\" --release --no-translations
                  \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veltrane.exe\"
                  \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veltrane-cli.exe\"
                  COMMAND_ERROR_IS_FATAL ANY)")
else()
    install(FILES packaging/veltrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES packaging/veltrane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME "veltrane")
set(CPACK_PACKAGE_VENDOR "Veltrane")
set(CPACK_PACKAGE_CONTACT "Veltrane developers <dev@veltrane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Run many official Android emulators with Google Play on one PC")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Veltrane")
# The Start-menu entry.
set(CPACK_PACKAGE_EXECUTABLES "veltrane" "Veltrane")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), qt6-qpa-plugins, libzip4, libssl3")

set(CPACK_NSIS_DISPLAY_NAME "Veltrane")
set(CPACK_NSIS_PACKAGE_NAME "Veltrane")
set(CPACK_NSIS_MUI_FINISHPAGE_RUN "veltrane.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

include(CPack)
