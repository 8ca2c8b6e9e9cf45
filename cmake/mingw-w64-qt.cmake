# Cross-builds the whole program for 64-bit Windows with Debian's mingw-w64
# against the Windows Qt and libzip that ./scripts/test-windows unpacks and
# builds into build/mingw/deps; CTest runs what it builds under wine64.
get_filename_component(VELTRANE_MINGW_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/mingw/deps" ABSOLUTE)
include("${VELTRANE_MINGW_DEPS}/qt6-mingw/mingw-w64-x86_64.toolchain.cmake")
# libzip and the host's header-only nlohmann-json.
list(APPEND CMAKE_FIND_ROOT_PATH "${VELTRANE_MINGW_DEPS}/prefix")
# Tests run under wine64 through a script that keeps wine's own processes
# off CTest's pipe (the script says why).
find_program(VELTRANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${VELTRANE_WINE64}")
