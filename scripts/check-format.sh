#!/usr/bin/env bash
# The tracked C++ sources against the repo's .clang-format. clang-format 14 only: other versions
# lay out some constructs differently, and the tree is formatted with 14.
#   scripts/check-format.sh          lists the files that differ, fails when any does
#   scripts/check-format.sh --fix    formats them in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

formatter=
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "check-format: clang-format 14 not found (scripts/setup-machine.sh installs it)" >&2
    exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no tracked sources found under $root" >&2
    exit 1
fi

if [ "${1:-}" = --fix ]; then
    "$formatter" -i --style=file "${files[@]}"
    echo "check-format: formatted ${#files[@]} files"
    exit 0
fi

# One run over all files: it reports every place that differs, file by file.
if report=$("$formatter" --style=file --dry-run --Werror "${files[@]}" 2>&1); then
    echo "check-format: ${#files[@]} files formatted"
    exit 0
fi
mapfile -t bad < <(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
    echo "$report" >&2
    echo "check-format: $formatter failed" >&2
    exit 1
fi
printf 'check-format: not formatted: %s\n' "${bad[@]}" >&2
echo "check-format: ${#bad[@]} of ${#files[@]} files differ; fix with scripts/check-format.sh --fix" >&2
exit 1
