# The Windows folder of a mingw-w64 build, deployed by explicit rules: the
# Qt libraries and the plugins the programs load, libzip, the compiler's
# runtime DLLs, qt.conf, the licences. scripts/check-windows-folder checks
# that nothing the folder's programs import is missing from it.
set(VELTRANE_QT_DLLS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
foreach(library IN LISTS VELTRANE_QT_DLLS)
    install(FILES "$<TARGET_FILE:${library}>" DESTINATION .)
endforeach()
install(FILES "$<TARGET_FILE:libzip::zip>" DESTINATION .)

# Plugins: the Windows screen, its native style, and TLS (Schannel, with
# the certificate-only backend beside it as Qt deploys them).
foreach(plugin IN ITEMS platforms|Qt6::QWindowsIntegrationPlugin styles|Qt6::QWindowsVistaStylePlugin
                        tls|Qt6::QSchannelBackendPlugin tls|Qt6::QTlsBackendCertOnlyPlugin)
    string(REPLACE "|" ";" parts "${plugin}")
    list(GET parts 0 folder)
    list(GET parts 1 target)
    install(FILES "$<TARGET_FILE:${target}>" DESTINATION plugins/${folder})
endforeach()
file(WRITE "${PROJECT_BINARY_DIR}/qt.conf" "[Paths]\nPrefix=.\nPlugins=plugins\n")
install(FILES "${PROJECT_BINARY_DIR}/qt.conf" DESTINATION .)

# The runtime DLLs of the compiler that built the programs.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/runtime")
foreach(runtime IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "The compiler's runtime library ${runtime} was not found (${CMAKE_CXX_COMPILER} -print-file-name).")
    endif()
    # Debian ships them with their symbols: a stripped copy is installed.
    execute_process(COMMAND "${CMAKE_STRIP}" --strip-unneeded -o "${PROJECT_BINARY_DIR}/runtime/${runtime}" "${runtime_path}"
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES "${PROJECT_BINARY_DIR}/runtime/${runtime}" DESTINATION .)
endforeach()

# The licence page of the installer: Veltrane's licence, then the notices
# of what its folder holds; the same texts lie in the folder.
set(VELTRANE_LICENSE_PAGE "${PROJECT_BINARY_DIR}/license-page.txt")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" veltrane_license)
file(READ "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt" veltrane_notices)
file(WRITE "${VELTRANE_LICENSE_PAGE}" "${veltrane_license}\n\n${veltrane_notices}")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt" DESTINATION .)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/packaging/windows/licenses" DESTINATION .)
