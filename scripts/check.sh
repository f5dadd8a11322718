#!/usr/bin/env bash
# The test run, repeatable without root on a machine that scripts/setup-machine.sh has set up:
# the whole suite built with AddressSanitizer, UndefinedBehaviorSanitizer and -Werror (CTest, the house
# rules among its tests), the reading thread under ThreadSanitizer, the picture decoders under libFuzzer;
# as root also the Debian package, which the check installs and removes again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# What root sets up once; without it several test processes could not share a database file.
if ! grep -Eqs '^[[:space:]]*ServerMode[[:space:]]*=[[:space:]]*SuperClassic' /etc/firebird/3.0/firebird.conf; then
    echo "check: the machine is not set up: run scripts/setup-machine.sh as root first" >&2
    exit 1
fi

# The embedded engine keeps its locks in /tmp/firebird, open to root and the group firebird only.
# Anyone else gets a lock folder of their own for the run (every test process inherits it), also
# when /tmp/firebird is not there yet: the engine would make it theirs.
if [ -z "${FIREBIRD_LOCK:-}" ] && [ "$(id -u)" -ne 0 ] && ! { [ -d /tmp/firebird ] && [ -w /tmp/firebird ]; }; then
    export FIREBIRD_LOCK="$root/build-ci/firebird-lock"
    mkdir -p "$FIREBIRD_LOCK"
    chmod 700 "$FIREBIRD_LOCK"
    echo "check: /tmp/firebird is not writable here; the engine's locks go to $FIREBIRD_LOCK"
fi

build="$root/build-ci"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVIK_SANITIZE=ON -DZARVIK_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

# The reading thread under ThreadSanitizer, in a build of its own (see ZARVIK_TSAN in CMakeLists.txt).
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVIK_TSAN=ON -DZARVIK_WERROR=ON >/dev/null
cmake --build "$tsan" -j "$jobs"
(cd "$tsan" && ctest --output-on-failure --timeout 600)

# The picture decoders under libFuzzer: a bounded pass (a longer one by hand: scripts/fuzz.sh 600).
bash "$root/scripts/fuzz.sh" 15

# The Debian packages: a Release build packed as this version and the one before, lintian, the one before
# installed with a user's data, upgraded, its menu command started under Xvfb, removed and purged.
# Installing needs root.
if [ "$(id -u)" -eq 0 ]; then
    bash "$root/scripts/package.sh" --previous >/dev/null
    bash "$root/packaging/test-package.sh" --upgrade-from "$root/build-package/previous" "$root/build-package"
else
    echo "check: the package check installs the package and needs root: bash scripts/test.sh runs it"
fi
