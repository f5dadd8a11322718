#!/usr/bin/env bash
# Builds and starts one of the two programs in run/, on a demo database created there when missing:
#   bash scripts/run.sh                    # tb_zarvik, the personal directory
#   bash scripts/run.sh tb_zarvik_rayon    # the district directory, on the same database
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

program=${1:-tb_zarvik}
case "$program" in
    tb_zarvik) folder=personal ;;
    tb_zarvik_rayon) folder=district ;;
    *)
        echo "usage: bash scripts/run.sh [tb_zarvik|tb_zarvik_rayon]" >&2
        exit 2
        ;;
esac

bash "$root/scripts/setup-machine.sh"

build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$program" zarvik_db

run="$root/run"
mkdir -p "$run/img"
cp -n "$root"/personal/img/*.bmp "$run/img/" 2>/dev/null || true
cd "$run"
if [ ! -f ZARVIK.FDB ]; then
    "$build/tools/zarvik_db" demo ZARVIK.FDB
fi
# What the directory holds, read through the program's own Firebird layer (first rows and the count).
"$build/tools/zarvik_db" print ZARVIK.FDB | sed -n '1,12p;$p'

if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting under Xvfb (the window is not visible; set DISPLAY to see it)." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/$folder/$program"
fi
exec "$build/$folder/$program"
