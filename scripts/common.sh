# Shared by the install and test scripts: packages, configure and build.
# Sourced, not run.

KAVRI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KAVRI_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache patch
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils xdotool libx11-dev
    clang-format
)

# Installs the Debian packages that are missing (needs root or sudo).
kavri_install_packages() {
    local missing=()
    for p in "${KAVRI_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    # npm fetches the embedded fonts. Debian's nodejs and npm only when there is no npm
    # at all: a Node.js from elsewhere brings its own npm and conflicts with Debian's.
    command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installs the pinned font packages the editor embeds (assets/fonts, npm lockfile),
# unless the installed set already matches the lockfile.
kavri_fetch_fonts() {
    local fonts="$KAVRI_ROOT/assets/fonts"
    if [ -f "$fonts/node_modules/.package-lock.json" ] \
       && cmp -s <(sed -n '/"packages"/,$p' "$fonts/package-lock.json" | grep -E '"(version|integrity)"') \
                 <(sed -n '/"packages"/,$p' "$fonts/node_modules/.package-lock.json" | grep -E '"(version|integrity)"'); then
        return 0
    fi
    echo "Installing the embedded fonts (npm ci in assets/fonts)"
    npm ci --prefix "$fonts" --ignore-scripts --no-audit --no-fund --loglevel=error
}

# kavri_build BUILD_DIR [extra cmake args...]: configures (once) and builds.
kavri_build() {
    local dir="$1"; shift
    cmake -S "$KAVRI_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir"
}
