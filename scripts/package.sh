#!/usr/bin/env bash
# Builds the Debian package zarvik_<version>_amd64.deb from a Release build in build-package/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-machine.sh"

build="$root/build-package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVIK_BUILD_TESTS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tb_zarvik tb_zarvik_rayon zarvik_db package_docs
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/zarvik_*_amd64.deb
