# Installed files and installers: a .deb on Linux; on Windows a per-user
# NSIS installer and a zip of the same folder (cpack -G "NSIS;ZIP" after a
# release build), whose folder holds everything the programs load.
include(GNUInstallDirs)

if(WIN32)
    # One folder: the programs, the DLLs they load and the plugins beside.
    set(VELTRANE_INSTALL_BIN .)
else()
    set(VELTRANE_INSTALL_BIN ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS veltrane veltrane-cli RUNTIME DESTINATION ${VELTRANE_INSTALL_BIN})
# The user's guide, which Help → About opens: beside the programs on Windows.
if(WIN32)
    install(FILES README.md DESTINATION .)
else()
    install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane)
endif()

if(WIN32 AND MSVC)
    # windeployqt copies the Qt libraries and plugins the programs need,
    # the TLS backends included, so that HTTPS downloads work.
    find_program(WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/bin" "${Qt6_DIR}/../../../bin" REQUIRED)
    install(CODE "execute_process(COMMAND \"${WINDEPLOYQT}\" --release --no-translations
                  \"\${CMAKE_INSTALL_PREFIX}/veltrane.exe\" \"\${CMAKE_INSTALL_PREFIX}/veltrane-cli.exe\"
                  COMMAND_ERROR_IS_FATAL ANY)")
elseif(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsDeployment.cmake)
else()
    install(FILES packaging/veltrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES packaging/veltrane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME "veltrane")
set(CPACK_PACKAGE_VENDOR "Veltrane")
set(CPACK_PACKAGE_CONTACT "Veltrane developers <dev@veltrane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Run many official Android emulators with Google Play on one PC")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Veltrane")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Veltrane")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), qt6-qpa-plugins, libzip4, libssl3")

if(WIN32)
    set(CPACK_GENERATOR "NSIS;ZIP")
    set(CPACK_PACKAGE_FILE_NAME "Veltrane-${PROJECT_VERSION}-win64")
    # The installer's own name ends in -setup (see cmake/CPackOptions.cmake).
    set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake")
    set(CPACK_VELTRANE_SIGN "${PROJECT_SOURCE_DIR}/scripts/sign-windows")
    set(CPACK_VELTRANE_SIGN_STAGED "${PROJECT_SOURCE_DIR}/cmake/SignStaged.cmake")
    set(CPACK_RESOURCE_FILE_LICENSE "${VELTRANE_LICENSE_PAGE}")
    set(CPACK_NSIS_DISPLAY_NAME "Veltrane")
    set(CPACK_NSIS_PACKAGE_NAME "Veltrane")
    set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
    set(CPACK_NSIS_URL_INFO_ABOUT "${PROJECT_HOMEPAGE_URL}")
    set(VELTRANE_WINDOWS_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/veltrane.ico")
    if(EXISTS "${VELTRANE_WINDOWS_ICON}")
        file(TO_NATIVE_PATH "${VELTRANE_WINDOWS_ICON}" VELTRANE_NSIS_ICON)
        set(CPACK_NSIS_MUI_ICON "${VELTRANE_NSIS_ICON}")
        set(CPACK_NSIS_MUI_UNIICON "${VELTRANE_NSIS_ICON}")
    endif()
    # Our own template (cmake/nsis/NSIS.template.in): 64-bit, per user.
    list(PREPEND CMAKE_MODULE_PATH "${PROJECT_SOURCE_DIR}/cmake/nsis")
endif()

include(CPack)
