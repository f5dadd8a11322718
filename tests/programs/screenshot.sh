#!/bin/sh
# Screenshots of both programs on the demo database, with a name typed into the Ф.И.О. search box:
#   tests/programs/screenshot.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR defaults to build-xvfb, OUT_DIR to docs/ (both in the source tree). Writes tb_zarvik.png and
# tb_zarvik_rayon.png. Runs on a private virtual display (tests/support/with-xvfb.sh).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-xvfb}
out=${2:-$root/docs}

if [ "${SCREENSHOT_INSIDE:-}" != 1 ]; then
    for tool in xdotool import; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "screenshot.sh: $tool not found" >&2
            exit 77
        fi
    done
    build=$(cd "$build" && pwd)
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    SCREENSHOT_INSIDE=1 exec "$root/tests/support/with-xvfb.sh" "$0" "$build" "$out"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvik-shot-XXXXXX")
pid=
cleanup() {
    # The database client library catches SIGTERM.
    if [ -n "$pid" ]; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
mkdir "$work/db"
"$build/tools/zarvik_db" demo "$work/db/ZARVIK.FDB"

# shoot PROGRAM WINDOW_CLASS X Y TEXT: X Y is the centre of the Ф.И.О. box inside the window.
shoot() {
    program=$1 class=$2 x=$3 y=$4 text=$5
    case "$program" in
        tb_zarvik) folder=personal ;;
        *) folder=district ;;
    esac
    (cd "$work/db" && XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb exec "$build/$folder/$program") &
    pid=$!
    window=
    tries=0
    while [ -z "$window" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "screenshot.sh: no $class window from $program" >&2
            exit 1
        fi
        sleep 0.1
        window=$(xdotool search --onlyvisible --class "^$class\$" 2>/dev/null | head -n 1) || true
    done
    xdotool windowactivate --sync "$window" || true
    xdotool mousemove --window "$window" "$x" "$y" click 1
    # Letters one by one, as a user types; the grid filters on each change.
    xdotool type --delay 150 --window "$window" "$text"
    xdotool mousemove 0 0
    sleep 1
    import -window "$window" "$out/$program.png"
    echo "wrote $out/$program.png"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}

shoot tb_zarvik TGlFrameFull 283 30 "Ал"
shoot tb_zarvik_rayon TGlFrame 120 30 "Ба"
