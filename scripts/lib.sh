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

# Says why and succeeds when there is no Windows Qt to build with.
windows_qt_missing() {
    local qt_archive
    qt_archive=$(windows_qt_archive)
    [ -f "$qt_archive" ] && [ -f "$qt_archive.sha256" ] && return 1
    echo "Skipping the Windows build and its tests under wine: no Windows Qt at $qt_archive;" \
         "copy the workplace's shared/windows-qt beside this clone (../shared/windows-qt) or set" \
         "VELTRANE_WINDOWS_QT to a folder with that archive and its .sha256 (build-qt-mingw.sh there makes them)."
}

# What the Windows builds need in build/mingw/deps, once: the Windows Qt
# (checked against its SHA-256), nlohmann-json seen from a prefix of its
# own, and libzip built from Debian's source package (checked against its
# .dsc).
prepare_windows_build() {
    local qt_archive qt_folder
    qt_archive=$(windows_qt_archive)
    qt_folder=$(dirname "$qt_archive")
    ensure_packages "${WINDOWS_TEST_PACKAGES[@]}" "${WINDOWS_BUILD_PACKAGES[@]}"

    deps=$PWD/build/mingw/deps
    mkdir -p "$deps"

    # Qt, unpacked once, after its digest holds.
    if [ ! -f "$deps/qt6-mingw/.unpacked" ]; then
        (cd "$qt_folder" && sha256sum --quiet -c "$(basename "$qt_archive").sha256") ||
            { echo "The Windows Qt archive $qt_archive does not match its SHA-256." >&2; return 1; }
        rm -rf "$deps/qt6-mingw"
        tar -xJf "$qt_archive" -C "$deps"
        touch "$deps/qt6-mingw/.unpacked"
    fi

    # nlohmann-json is header-only: the host's package, seen from a prefix of
    # its own so that no other host header reaches the cross-compiler.
    prefix=$deps/prefix
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
    ln -sfn /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"

    # libzip, built from Debian's source package once per build folder; its
    # output stays in a log unless it fails.
    build_libzip() {
        ensure_debian_sources
        local source_folder=$deps/libzip-source
        rm -rf "$source_folder" && mkdir -p "$source_folder"
        (cd "$source_folder" && apt-get source --download-only libzip)
        local dsc
        dsc=$(ls "$source_folder"/libzip_*.dsc)
        check_against_dsc "$dsc"
        (cd "$source_folder" && dpkg-source -x "$(basename "$dsc")" tree)
        cmake -S "$source_folder/tree" -B "$deps/libzip-build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$deps/qt6-mingw/mingw-w64-x86_64.toolchain.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
            -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
            -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
            -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
            -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -Wno-dev
        cmake --build "$deps/libzip-build"
        cmake --install "$deps/libzip-build"
    }
    if [ ! -f "$prefix/lib/cmake/libzip/libzip-config.cmake" ]; then
        echo "Building libzip for Windows from Debian's source package (once)" >&2
        build_libzip >"$deps/libzip.log" 2>&1 &
        wait $! || { cat "$deps/libzip.log" >&2; echo "Building libzip for Windows failed." >&2; return 1; }
    fi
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
