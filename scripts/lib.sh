# Shared by the scripts: installs what the build needs when it is missing.
PACKAGES=(cmake ninja-build g++ qt6-base-dev nlohmann-json3-dev libzip-dev libssl-dev pkg-config openssl fonts-dejavu-core
          doctest-dev)
# The Windows half of the platform layer is cross-built and run under wine.
WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64-posix wine64)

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
