#!/bin/sh
# A screenshot of tb_zarvik on the demo database with a subscriber's photo in the panel, and of the
# photo window opened by clicking it:
#   tests/personal/photo-screenshot.sh [BUILD_DIR [OUT_DIR]]
# Writes tb_zarvik_photo.png and tb_zarvik_photo_window.png. Runs on a private virtual display.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-release}
out=${2:-$root/docs}

if [ "${SCREENSHOT_INSIDE:-}" != 1 ]; then
    build=$(cd "$build" && pwd)
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    SCREENSHOT_INSIDE=1 exec "$root/tests/support/with-xvfb.sh" "$0" "$build" "$out"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvik-shot-XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
mkdir "$work/db"
"$build/tools/zarvik_db" demo "$work/db/ZARVIK.FDB"
# The grid lists by name: the first subscriber with a photo is this many rows down.
cat >"$work/rank.sql" <<'SQL'
SELECT COUNT(*) FROM TSPR WHERE FIO < (SELECT FIRST 1 FIO FROM TSPR WHERE FOTO IS NOT NULL ORDER BY FIO);
SQL
rows=$(cd "$work/db" && isql-fb -q ZARVIK.FDB -i "$work/rank.sql" | grep -Eo '[0-9]+' | tail -n 1)

(cd "$work/db" && XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb exec "$build/personal/tb_zarvik") &
pid=$!
window=
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "photo-screenshot.sh: no main window" >&2
        exit 1
    fi
    sleep 0.1
    window=$(xdotool search --onlyvisible --class '^TGlFrameFull$' 2>/dev/null | head -n 1) || true
done
xdotool windowactivate --sync "$window" || true
sleep 0.5
if [ "$rows" -gt 0 ]; then
    xdotool key --window "$window" --repeat "$rows" --delay 30 Down
fi
sleep 1
import -window "$window" "$out/tb_zarvik_photo.png"
echo "wrote $out/tb_zarvik_photo.png"
# The panel's centre, in the window: left column, (8, 68) + 65.
xdotool mousemove --window "$window" 73 133 click 1
sleep 1.5
photo=$(xdotool search --onlyvisible --name '^Фото$' 2>/dev/null | head -n 1) || true
if [ -n "$photo" ]; then
    import -window "$photo" "$out/tb_zarvik_photo_window.png"
    echo "wrote $out/tb_zarvik_photo_window.png"
fi
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
