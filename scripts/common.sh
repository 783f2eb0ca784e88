# Shared by the install and test scripts: packages, configure and build.
# Sourced, not run.

KAVRI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KAVRI_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils
)

# Installs the Debian packages that are missing (needs root or sudo).
kavri_install_packages() {
    local missing=()
    for p in "${KAVRI_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kavri_build BUILD_DIR [extra cmake args...]: configures (once) and builds.
kavri_build() {
    local dir="$1"; shift
    cmake -S "$KAVRI_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir"
}
