# Read by CPack once per generator: the installer is
# Veltrane-VERSION-win64-setup.exe beside Veltrane-VERSION-win64.zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
