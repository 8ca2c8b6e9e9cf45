# Shared by the scripts: installs what the build needs when it is missing.
PACKAGES=(cmake ninja-build g++ qt6-base-dev nlohmann-json3-dev libzip-dev libssl-dev pkg-config openssl fonts-dejavu-core
          doctest-dev)
# The Windows half of the platform layer is cross-built and run under wine.
WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64-posix wine64)
# The whole program for Windows: zlib for mingw, the tools that fetch and
# unpack Debian's libzip source for a mingw build of it, and the compiler
# cache its CMake preset names.
WINDOWS_BUILD_PACKAGES=(libz-mingw-w64-dev dpkg-dev xz-utils ccache)
# The real adb server, which a test runs against simulated devices.
REAL_ADB_TEST_PACKAGES=(adb)

# One line on standard error with the seconds a step of a script took, for
# keeping the whole test run within its time.
timed() {
    local step=$1 started=$SECONDS
    shift
    "$@"
    echo "Time: $step took $((SECONDS - started)) s." >&2
}

ensure_packages() {
    local missing=()
    for package in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The Windows Qt that the Windows build and its tests under wine need: the
# workplace's shared/windows-qt beside this clone, or VELTRANE_WINDOWS_QT.
windows_qt_archive() {
    echo "${VELTRANE_WINDOWS_QT:-$PWD/../shared/windows-qt}/qt6.4.2-mingw-w64-x86_64.tar.xz"
}

# apt-get source needs deb-src entries: made from the Debian deb entries
# when none are there.
ensure_debian_sources() {
    local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    grep -qsE '^(deb-src|Types:.*deb-src)' "${lists[@]}" && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && grep -q '^URIs:.*debian' "$file" || continue
        sed 's/^Types: *deb *$/Types: deb-src/' "$file" |
            $sudo tee "/etc/apt/sources.list.d/deb-src-$(basename "$file")" >/dev/null
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && grep -qE '^deb .*debian' "$file" || continue
        sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' "$file" |
            $sudo tee "/etc/apt/sources.list.d/deb-src-$(basename "$file")" >/dev/null
    done
    echo "Added deb-src entries for Debian's suites" >&2
    $sudo apt-get update -qq
}

# Checks each file a source package's .dsc names against its SHA-256 there.
check_against_dsc() {
    local dsc=$1
    (cd "$(dirname "$dsc")" &&
        sed -n '/^Checksums-Sha256:/,/^[^ ]/{s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\)/\1  \2/p}' "$(basename "$dsc")" |
        sha256sum --quiet -c) || { echo "The files of $dsc do not match its checksums." >&2; return 1; }
}

# A simulated fleet in a new temporary folder of its own: its SDK, AVDs,
# running emulators, settings and data. Sets DEMO_FOLDER and exports the
# environment that the window and veltrane-cli need to use it; writes that
# environment to $DEMO_FOLDER/demo-env for other terminals. Needs a build
# with the simulator in build/release.
start_demo() {
    DEMO_FOLDER=$(mktemp -d -t veltrane-demo-XXXXXX)
    export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
    export HOME="$DEMO_FOLDER/home" APPDATA="$DEMO_FOLDER/appdata" LOCALAPPDATA="$DEMO_FOLDER/local"
    export VELTRANE_SIM_STATE="$DEMO_FOLDER/state"
    # The simulated adb server on a port of its own, away from a real one on 5037;
    # it ends when the demo's folder goes.
    export ANDROID_ADB_SERVER_PORT=$((20000 + RANDOM % 10000))
    unset ANDROID_SDK_ROOT ANDROID_HOME ANDROID_USER_HOME ANDROID_AVD_HOME
    mkdir -p "$HOME"
    cat >"$DEMO_FOLDER/demo-env" <<ENV
# For veltrane-cli on the demo's simulated fleet: source this file in a shell of its own.
export HOME="$HOME" APPDATA="$APPDATA" LOCALAPPDATA="$LOCALAPPDATA" VELTRANE_SIM_STATE="$VELTRANE_SIM_STATE"
export ANDROID_ADB_SERVER_PORT="$ANDROID_ADB_SERVER_PORT"
unset ANDROID_SDK_ROOT ANDROID_HOME ANDROID_USER_HOME ANDROID_AVD_HOME
export PATH="$PWD/build/release/src/cli:\$PATH"
ENV
    build/release/tests/sim/android_sim demo "$DEMO_FOLDER"
    # Six more come up through veltrane-cli while the window opens, so that
    # Veltrane knows their processes: their CPU and memory show, and a kill
    # from outside makes them "Crashed". DEMO_STARTS is that job.
    build/release/src/cli/veltrane-cli start Lab_01 Lab_02 Lab_03 Lab_04 Lab_05 Lab_06 \
        >"$DEMO_FOLDER/demo-starts.log" 2>&1 &
    DEMO_STARTS=$!
}

# Emulators outlive the window by design; the demo's simulated ones end with
# the demo: every process started from its folder, the demo's own start job
# and any emulator it was launching at that moment among them, since each
# runs a program of the demo's SDK or has its folder on its command line.
end_demo() {
    kill "$DEMO_STARTS" 2>/dev/null || true
    wait "$DEMO_STARTS" 2>/dev/null || true
    for _ in 1 2 3 4 5; do
        pkill -KILL -f -- "$DEMO_FOLDER/" 2>/dev/null || break
        sleep 0.2
    done
    # An emulator that is ending may still write a file or two.
    rm -rf "$DEMO_FOLDER" 2>/dev/null || { sleep 1; rm -rf "$DEMO_FOLDER"; }
}
