# Read by CPack once per generator: the installer is
# Veltrane-VERSION-win64-setup.exe beside Veltrane-VERSION-win64.zip; with a
# code-signing certificate in the environment (scripts/sign-windows), the
# folder's programs and DLLs, the installer and its uninstaller are signed.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
if(DEFINED ENV{VELTRANE_SIGN_CERT})
    set(CPACK_PRE_BUILD_SCRIPTS "${CPACK_VELTRANE_SIGN_STAGED}")
    set(CPACK_VELTRANE_NSIS_SIGNING "!finalize '\"${CPACK_VELTRANE_SIGN}\" \"%1\"' = 0\n!uninstfinalize '\"${CPACK_VELTRANE_SIGN}\" \"%1\"' = 0")
else()
    set(CPACK_VELTRANE_NSIS_SIGNING "")
endif()
