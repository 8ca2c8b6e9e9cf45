# Run by CPack after it has staged the folder and before it packs it (when
# a signing certificate is given): every program and DLL gets signed.
file(GLOB_RECURSE staged_binaries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
execute_process(COMMAND "${CPACK_VELTRANE_SIGN}" ${staged_binaries} COMMAND_ERROR_IS_FATAL ANY)
