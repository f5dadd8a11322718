#!/bin/sh
# Runs a command on a private virtual X display with openbox as window manager:
#   tests/support/with-xvfb.sh [--no-window-manager] <command> [args...]
# Minimising and _NET_ACTIVE_WINDOW need a window manager; with --no-window-manager the display is
# bare Xvfb, as programs meet it where nothing manages the windows.
# Exits 77 (CTest SKIP_RETURN_CODE) when xvfb-run (or openbox, where it is wanted) is missing.
set -eu

window_manager=openbox
if [ "${1:-}" = --no-window-manager ]; then
    window_manager=
fi

if [ "${WITH_XVFB_INSIDE:-}" != 1 ]; then
    for tool in xvfb-run xauth $window_manager xprop flock; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "with-xvfb.sh: $tool not found" >&2
            exit 77
        fi
    done
    # A display number of our own. xvfb-run -a takes the first number without an X lock file, so two runs
    # starting together can take the same one; the second then talks to the first's server, without its
    # cookie. Here a number is ours while we hold its flock; the descriptor goes with xvfb-run, its server
    # and the command, and the lock with the last of them.
    display=100
    while :; do
        if [ ! -e "/tmp/.X$display-lock" ] && [ ! -e "/tmp/.X11-unix/X$display" ]; then
            exec 9>"/tmp/.zarvik-xvfb-$display.lock"
            if flock -n 9; then
                break
            fi
            exec 9>&-
        fi
        display=$((display + 1))
    done
    WITH_XVFB_INSIDE=1 exec xvfb-run -n "$display" -s "-screen 0 1280x1024x24" "$0" "$@"
fi
unset WITH_XVFB_INSIDE
# A bare X session has no message bus: say so, rather than have programs try to start one.
export DBUS_SESSION_BUS_ADDRESS=disabled:
if [ -z "$window_manager" ]; then
    shift
    exec "$@"
fi

openbox >/dev/null 2>&1 &
# openbox announces itself on the root window once it manages the screen (on a loaded machine that can
# take several seconds).
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "with-xvfb.sh: openbox did not start" >&2
        exit 1
    fi
    sleep 0.1
done
exec "$@"
