#!/usr/bin/env bash
# Installs, on Debian 12, every package the build and the tests need.
# Only what is missing is installed; a machine that has everything is left alone.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    qtbase5-dev qtbase5-dev-tools qttools5-dev-tools
    libqt5websockets5-dev
    qtwebengine5-dev libqt5webchannel5-dev qml-module-qtwebchannel
    qtmultimedia5-dev libqt5multimedia5-plugins
    libqt5sql5-sqlite
    libcurl4-openssl-dev
    libquazip5-dev zlib1g-dev
    libssl-dev
    libbenchmark-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    openssl ca-certificates
    xvfb xauth
    libxcb1-dev
    qtkeychain-qt5-dev
    fonts-wqy-microhei  # a small CJK font: Chinese texts render headless
    nodejs              # npm installs the chat pages' libraries at build time
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
else
    echo "install-deps: installing ${missing[*]}"
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq "${missing[@]}"
fi

# Debian's nodejs comes without npm, which is a package of its own there;
# other builds of nodejs bring it along (and would clash with Debian's).
if ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: installing npm"
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq npm
fi
