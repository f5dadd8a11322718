#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root), only when missing,
# and lets several processes share one database file with the embedded engine.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config libxcb1-dev
    qt6-base-dev libgl-dev qt6-translations-l10n
    libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils firebird-dev
    libjpeg62-turbo-dev
    googletest libgtest-dev
    clang libclang-rt-14-dev clang-format
    dpkg-dev file lintian
    xvfb xauth x11-utils xdotool xclip openbox imagemagick poppler-utils
    libxtst-dev libxdamage-dev libx11-dev
    fonts-dejavu-core fonts-liberation fonts-wine
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The engine's default mode holds a database file exclusively; SuperClassic lets the program,
# the database tool, isql-fb and a second test process open the same file at once.
conf=/etc/firebird/3.0/firebird.conf
if ! grep -Eq '^[[:space:]]*ServerMode[[:space:]]*=[[:space:]]*SuperClassic' "$conf"; then
    sed -i -E 's/^[[:space:]]*ServerMode[[:space:]]*=.*$/#&/' "$conf"
    echo 'ServerMode = SuperClassic' >> "$conf"
fi
