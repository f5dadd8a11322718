#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built (one zarvik_*.deb and one zarvik-db_*.deb in DIR):
# lintian finds nothing, not even information; zarvik-db needs no Qt, X or fonts; with --upgrade-from, the version before is
# installed first and a user's data made with it (a directory and a backup in the user's data folder),
# then the new packages upgrade it and the data stays as it was; what is installed is exactly the files
# given (their version; every installed file as the package holds it); the menu entry's command starts
# tb_zarvik for a user under Xvfb; removing and purging leave the users' data alone.
# Packages installed before the test are left installed (at the new version) and not removed.
#   packaging/test-package.sh [--upgrade-from PREVIOUS_DIR] DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
previous=
if [ "${1:-}" = --upgrade-from ]; then
    previous=$(realpath "$2")
    shift 2
fi
[ $# -eq 1 ] || { echo "usage: packaging/test-package.sh [--upgrade-from PREVIOUS_DIR] DIR" >&2; exit 2; }

fail() {
    echo "test-package: $*" >&2
    exit 1
}
# The one file of a package in a folder.
deb_in() { # folder, package
    local found=("$1/$2"_*_amd64.deb)
    [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "not exactly one $2 package in $1"
    realpath "${found[0]}"
}
dir=$(realpath "$1")
app_deb=$(deb_in "$dir" zarvik)
db_deb=$(deb_in "$dir" zarvik-db)
version=$(dpkg-deb -f "$app_deb" Version)
[ "$(dpkg-deb -f "$db_deb" Version)" = "$version" ] || fail "the two packages have different versions"

# Not even an information tag: Debian's hardening flags, keywords in the menu entries, no unneeded sections.
lintian --info --fail-on error,warning,info "$app_deb" "$db_deb"

# A server installs zarvik-db alone: nothing of a desktop comes with it.
db_depends=$(dpkg-deb -f "$db_deb" Depends)
if grep -qiE 'qt|libx|font|libgl' <<<"$db_depends"; then fail "zarvik-db depends on a desktop: $db_depends"; fi
dpkg-deb -f "$app_deb" Depends | grep -qF "zarvik-db (= $version)" || fail "zarvik does not depend on its zarvik-db"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
was_installed=no
if installed zarvik || installed zarvik-db; then was_installed=yes; fi
home=$(mktemp -d /tmp/zarvik-package-XXXXXX)
chmod 755 "$home"
cleanup() {
    if [ "$was_installed" = no ]; then
        dpkg --purge zarvik zarvik-db >/dev/null 2>&1 || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT
install_debs() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}
data="$home/data/zarvik"
as_user() { # the user's own environment, as a desktop session gives it
    env -i HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
mkdir -m 700 "$home/run"
fingerprint() { (cd "$data" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

if [ -n "$previous" ] && [ "$was_installed" = yes ]; then
    echo "test-package: zarvik was installed before: no upgrade test (it would be a downgrade first)"
    previous=
fi
if [ -n "$previous" ]; then
    old_app=$(deb_in "$previous" zarvik)
    old_db=$(deb_in "$previous" zarvik-db)
    old_version=$(dpkg-deb -f "$old_app" Version)
    dpkg --compare-versions "$version" gt "$old_version" || fail "$version does not upgrade $old_version"
    install_debs "$old_app" "$old_db"
    [ "$(dpkg-query -W -f='${Version}' zarvik)" = "$old_version" ] || fail "$old_version not installed"
    # A user's directory and a backup of it, made with the version before.
    mkdir -p "$data/backups"
    as_user sh -c "cd '$data' && zarvik_db demo ZARVIK.FDB --count 50 >/dev/null"
    cp "$data/ZARVIK.FDB" "$data/backups/ZARVIK-previous.fdb"
    rows_before=$(as_user sh -c "cd '$data' && zarvik_db print ZARVIK.FDB | tail -n 1")
    before=$(fingerprint) # after the last attachment, which writes the database's header
fi

install_debs "$app_deb" "$db_deb"
for package in zarvik zarvik-db; do
    [ "$(dpkg-query -W -f='${Version}' "$package")" = "$version" ] || fail "$package $version is not the installed one"
done
# Every installed file is the one the package holds (not a stale copy of an older build).
unpacked="$home/unpacked"
for deb in "$app_deb" "$db_deb"; do
    rm -rf "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    while IFS= read -r -d '' file; do
        cmp -s "$unpacked/$file" "/$file" || fail "/$file differs from $(basename "$deb")"
    done < <(cd "$unpacked" && find . -type f -printf '%P\0')
done
if ldd /usr/bin/zarvik_db | grep -qi 'qt'; then fail "zarvik_db links Qt"; fi

if [ -n "$previous" ]; then
    [ "$(fingerprint)" = "$before" ] || fail "the upgrade changed the user's data in $data"
    rows_after=$(as_user sh -c "cd '$data' && zarvik_db print ZARVIK.FDB | tail -n 1")
    [ "$rows_after" = "$rows_before" ] || fail "after the upgrade: $rows_after, before: $rows_before"
    echo "test-package: $old_version upgraded to $version, the user's data kept ($rows_after)"
fi

# One version everywhere: the package, each command's --version (answered without a display or a
# database) and the manual pages.
for command in tb_zarvik tb_zarvik_rayon zarvik_db; do
    answer=$(env -i PATH=/usr/bin:/bin "$command" --version | head -n 1)
    [ "$answer" = "$command $version" ] || fail "$command --version: $answer"
done
for page in tb_zarvik zarvik_db; do
    zcat "/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -qF "\"zarvik $version\"" ||
        fail "the manual page $page(1) names another version"
done

exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/tb_zarvik.desktop)
[ -n "$exec_line" ] || fail "no Exec line in tb_zarvik.desktop"

# Inside Xvfb: start the menu command as a user would (from another folder), wait for the window.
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
as_user "$root/tests/support/with-xvfb.sh" sh "$home/probe.sh"

[ -f "$data/ZARVIK.FDB" ] || fail "no directory made in $data"
for glyph in /usr/share/zarvik/img/*.bmp; do
    [ -e "$glyph" ] || continue
    cmp -s "$glyph" "$data/img/${glyph##*/}" || fail "$glyph not copied"
done
rows=$(as_user sh -c "cd '$data' && zarvik_db print ZARVIK.FDB | tail -n 1")
echo "test-package: menu start came up on $data ($rows)"
# The day's backup, made in the background once the program has closed.
for _ in $(seq 600); do
    ls "$data/backups/"ZARVIK-*.fbk >/dev/null 2>&1 && break
    sleep 0.1
done
ls "$data/backups/"ZARVIK-*.fbk >/dev/null 2>&1 ||
    { echo "test-package: no backup in $data/backups" >&2; cat "$data/backup.log" >&2 || true; exit 1; }
if [ -n "${ZARVIK_PACKAGE_SHOT:-}" ]; then cp "$home/window.png" "$ZARVIK_PACKAGE_SHOT"; fi

# Removing and purging the packages never touches what users made.
if [ "$was_installed" = no ]; then
    kept=$(fingerprint)
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zarvik zarvik-db >/dev/null
    [ ! -e /usr/bin/zarvik_db ] && [ ! -e /usr/bin/tb_zarvik ] || fail "remove left the programs"
    # apt knows packages installed from files only while they are installed.
    dpkg --purge zarvik zarvik-db >/dev/null 2>&1
    for package in zarvik zarvik-db; do
        if dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qv "not-installed"; then
            fail "$package is still known to dpkg after purge"
        fi
    done
    [ "$(fingerprint)" = "$kept" ] || fail "remove or purge changed the user's data"
    echo "test-package: removed and purged, the user's data kept"
fi
