# Debian packages: what the scripts need, installed when missing, and
# Debian's source packages checked against their .dsc.
PACKAGES=(cmake ninja-build g++ clang-format qt6-base-dev nlohmann-json3-dev libzip-dev libssl-dev pkg-config openssl fonts-dejavu-core
          doctest-dev
          # The simulated emulator's control service (gRPC).
          libgrpc++-dev protobuf-compiler-grpc protobuf-compiler libprotobuf-dev)
# The Windows half of the platform layer is cross-built and run under wine.
WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64-posix wine64)
# The whole program for Windows: zlib for mingw, the tools that fetch and
# unpack Debian's libzip source for a mingw build of it, and the compiler
# cache its CMake preset names.
WINDOWS_BUILD_PACKAGES=(libz-mingw-w64-dev dpkg-dev xz-utils ccache)
# The Windows installer and zip, signed and checked; and their install
# under wine with a display of its own.
WINDOWS_PACKAGE_PACKAGES=(nsis osslsigncode unzip)
WINDOWS_INSTALLER_TEST_PACKAGES=(xvfb python3 unzip osslsigncode)
# The real adb server, which a test runs against simulated devices.
REAL_ADB_TEST_PACKAGES=(adb)
# The Ansible collection: its unit tests, and simulated PCs in network
# namespaces, each with an sshd of its own.
ANSIBLE_TEST_PACKAGES=(ansible ansible-core openssh-server openssh-client python3-pytest python3-pytest-xdist python3-pytest-forked
                       python3-pytest-mock python3-mock iproute2 util-linux procps)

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

