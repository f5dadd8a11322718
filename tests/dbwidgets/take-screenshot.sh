#!/bin/sh
# Screenshot of the widget kit demo under Xvfb: ./take-screenshot.sh BUILD_DIR OUT.png
# Run inside: xvfb-run -a -s "-screen 0 1280x1024x24" ./take-screenshot.sh build-widgets docs/widget-kit.png
set -eu
demo="$1/tests/dbwidgets/dbwidgets_demo"
out="$2"
"$demo" --show-hint &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --class dbwidgets_demo 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
done
[ -n "$id" ] || { echo "demo window not found" >&2; exit 1; }
sleep 2 # the hint shows half a second after the window
import -window root -crop 660x300+0+0 "$out"
