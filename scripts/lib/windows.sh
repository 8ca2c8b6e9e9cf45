# The Windows builds' dependencies in build/mingw/deps.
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

