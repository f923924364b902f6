#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velmora need.
# Idempotent and non-interactive; does nothing but check when everything is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source libcurl4-openssl-dev libvorbis-dev libflac-dev libogg-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core fonts-inter fonts-jetbrains-mono
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    xvfb xauth xdotool imagemagick x11-utils openssl
    jackd2 jack-tools sox gdb
    ardour
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
