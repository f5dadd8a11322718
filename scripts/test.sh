#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite;
# builds and checks the Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-machine.sh"

build="$root/build-ci"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVIK_SANITIZE=ON -DZARVIK_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
# The Debian package: a Release build, lintian, installed here, its menu command started under Xvfb,
# removed again.
bash "$root/scripts/package.sh" >/dev/null
bash "$root/packaging/test-package.sh" "$root"/build-package/zarvik_*_amd64.deb

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600

# The reading thread under ThreadSanitizer: only its own test, since the database engine is not
# instrumented (ThreadSanitizer cannot share a process with AddressSanitizer, hence a build of its own).
g++ -std=c++20 -O1 -g -fsanitize=thread -I"$root" "$root/dataset/RowReader.cpp" \
    "$root/tests/dataset/RowReaderTest.cpp" -lgtest -lgtest_main -pthread -o "$build/row_reader_tsan"
TSAN_OPTIONS=halt_on_error=1 "$build/row_reader_tsan" --gtest_brief=1

# The picture decoders under libFuzzer: a bounded pass (a longer one by hand: scripts/fuzz.sh 600).
bash "$root/scripts/fuzz.sh" 15
