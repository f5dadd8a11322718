#!/usr/bin/env bash
# Builds the Debian packages zarvik-db_<version>_amd64.deb and zarvik_<version>_amd64.deb from a Release
# build in build-package/ and prints their paths. The version's build part is the commit count
# (0.1.0+gitN), so a package built later upgrades one built before.
#   scripts/package.sh [--previous]
# --previous also packs the same sources as the version before (build part N-1) into
# build-package/previous/, for the upgrade test: only the files that carry the version are rebuilt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
previous=no
case "${1:-}" in
"") ;;
--previous) previous=yes ;;
*)
    echo "usage: scripts/package.sh [--previous]" >&2
    exit 2
    ;;
esac
bash "$root/scripts/setup-machine.sh"

build="$root/build-package"
number=$(git -C "$root" rev-list --count HEAD 2>/dev/null) ||
    { echo "package: the build part of the version is the commit count: this needs a git checkout" >&2; exit 1; }

pack() { # build part, output folder
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVIK_BUILD_TESTS=OFF \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DZARVIK_BUILD_NUMBER="$1" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target tb_zarvik tb_zarvik_rayon zarvik_db package_docs >/dev/null
    rm -f "$build"/zarvik*_amd64.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    if [ "$2" != "$build" ]; then
        mkdir -p "$2"
        rm -f "$2"/zarvik*_amd64.deb
        mv "$build"/zarvik*_amd64.deb "$2"/
    fi
    ls "$2"/zarvik_*_amd64.deb "$2"/zarvik-db_*_amd64.deb
}

if [ "$previous" = yes ]; then
    pack $((number - 1)) "$build/previous"
fi
pack "$number" "$build"
