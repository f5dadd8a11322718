#!/usr/bin/env bash
# Builds the picture decoders' fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time over a seed corpus.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

corpus="$build/corpus"
QT_QPA_PLATFORM=offscreen "$build/fuzz_seeds" "$build/seeds"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
declare -A seeds=([fuzz_detect]=detect [fuzz_jpeg]=jpeg [fuzz_bitmap]=bitmap [fuzz_icon]=icon)
for target in fuzz_detect fuzz_jpeg fuzz_bitmap fuzz_icon; do
    mkdir -p "$corpus/$target"
    dict=()
    if [ "$target" = fuzz_jpeg ]; then
        dict=(-dict="$root/tests/fuzz/jpeg.dict")
    fi
    log="$build/$target.log"
    if ! (cd "$build" && QT_QPA_PLATFORM=offscreen "./$target" -max_total_time="$seconds" -timeout=30 \
            -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" "$corpus/$target" "$build/seeds/${seeds[$target]}" \
            >"$log" 2>&1); then
        tail -n 60 "$log"
        echo "fuzz: $target failed (log: $log)" >&2
        exit 1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz: $target clean, $runs executions in ${seconds}s"
done
