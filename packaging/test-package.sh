#!/usr/bin/env bash
# Checks the Debian package: lintian finds no error; installed on this machine, the menu entry's
# command starts tb_zarvik for a fresh user on an empty directory in the user's data folder under
# Xvfb; the package is removed again (unless it was installed before).
#   packaging/test-package.sh zarvik_<version>_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")

lintian --fail-on error "$deb"

was_installed=no
if dpkg-query -W -f='${Status}' zarvik 2>/dev/null | grep -q "install ok installed"; then
    was_installed=yes
fi
home=$(mktemp -d /tmp/zarvik-package-XXXXXX)
cleanup() {
    if [ "$was_installed" = no ]; then
        dpkg -r zarvik >/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null

# One version everywhere: the package, each command's --version (answered without a display or a
# database) and the manual pages.
version=$(dpkg-query -W -f='${Version}' zarvik)
for command in tb_zarvik tb_zarvik_rayon zarvik_db; do
    answer=$(env -i PATH=/usr/bin:/bin "$command" --version | head -n 1)
    [ "$answer" = "$command $version" ] || { echo "test-package: $command --version: $answer" >&2; exit 1; }
done
for page in tb_zarvik zarvik_db; do
    zcat "/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -qF "\"zarvik $version\"" ||
        { echo "test-package: the manual page $page(1) names another version" >&2; exit 1; }
done

exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/tb_zarvik.desktop)
[ -n "$exec_line" ] || { echo "test-package: no Exec line in tb_zarvik.desktop" >&2; exit 1; }
mkdir -m 700 "$home/run"

# Inside Xvfb: start the menu command as a fresh user would (from another folder), wait for the window.
cat >"$home/probe.sh" <<PROBE
set -eu
cd /
$exec_line &
pid=\$!
window=
for _ in \$(seq 300); do
    window=\$(xdotool search --class '^TGlFrameFull\$' 2>/dev/null | head -n 1 || true)
    [ -n "\$window" ] && break
    kill -0 "\$pid" 2>/dev/null || { echo "test-package: the program ended without a window" >&2; exit 1; }
    sleep 0.1
done
[ -n "\$window" ] || { echo "test-package: no tb_zarvik window" >&2; kill -9 "\$pid"; exit 1; }
# An error box instead of the window would be a second top-level window of the program.
sleep 1
boxes=\$(xdotool search --name '^Application Error\$' 2>/dev/null | wc -l || true)
[ "\$boxes" = 0 ] || { echo "test-package: an error box came up" >&2; kill -9 "\$pid"; exit 1; }
import -window "\$window" "$home/window.png" 2>/dev/null || true
xdotool windowactivate --sync "\$window" key alt+F4
wait "\$pid"
PROBE
env -i HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    "$root/tests/support/with-xvfb.sh" sh "$home/probe.sh"

data="$home/data/zarvik"
[ -f "$data/ZARVIK.FDB" ] || { echo "test-package: no directory made in $data" >&2; exit 1; }
for glyph in /usr/share/zarvik/img/*.bmp; do
    [ -e "$glyph" ] || continue
    cmp -s "$glyph" "$data/img/${glyph##*/}" || { echo "test-package: $glyph not copied" >&2; exit 1; }
done
rows=$(cd "$data" && zarvik_db print ZARVIK.FDB | tail -n 1)
echo "test-package: menu start came up on $data ($rows)"
# The day's backup, made in the background once the program has closed.
for _ in $(seq 600); do
    ls "$data/backups/"ZARVIK-*.fbk >/dev/null 2>&1 && break
    sleep 0.1
done
ls "$data/backups/"ZARVIK-*.fbk >/dev/null 2>&1 ||
    { echo "test-package: no backup in $data/backups" >&2; cat "$data/backup.log" >&2 || true; exit 1; }
if [ -n "${ZARVIK_PACKAGE_SHOT:-}" ]; then cp "$home/window.png" "$ZARVIK_PACKAGE_SHOT"; fi
