#!/usr/bin/env bash
# Layer order (ARCHITECTURE.md): a folder includes headers only of the folders below it. Reads every
# #include "folder/..." (and <folder/...>) of the tracked C++ sources and reports each one that points
# sideways or up, with its file and line. A folder holding sources must be in the table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# What each folder may include besides itself, lowest first.
declare -A below=(
    [fbclient]=""
    [pictures]=""
    [dataset]="fbclient"
    [dbwidgets]="dataset fbclient"
    [forms]="dbwidgets dataset fbclient pictures"
    [data]="dbwidgets dataset fbclient"
    [startup]="dbwidgets dataset fbclient"
    [exchange]="dataset fbclient"
    [exchangeui]="data exchange dbwidgets dataset fbclient"
    [personal]="startup exchangeui data exchange forms dbwidgets dataset fbclient pictures"
    [district]="startup exchangeui data exchange forms dbwidgets dataset fbclient"
    [tools]="personal district startup exchangeui data exchange forms dbwidgets dataset fbclient pictures"
    [tests]="*"
)

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-layers: no tracked sources found under $root" >&2
    exit 1
fi

failures=0
declare -A unknown=()
for f in "${files[@]}"; do
    [[ "$f" == */* ]] || continue
    dir=${f%%/*}
    if [ -z "${below[$dir]+set}" ]; then
        unknown[$dir]=1
        continue
    fi
    [ "${below[$dir]}" = "*" ] && continue
    # line:target for each include naming a folder
    while IFS=: read -r line target; do
        top=${target%%/*}
        [ -n "${below[$top]+set}" ] || continue # not one of ours (a system or Qt header)
        [ "$top" = "$dir" ] && continue
        case " ${below[$dir]} " in
        *" $top "*) ;;
        *)
            echo "$f:$line: $dir/ includes $target, but $dir/ may include only: ${below[$dir]:-nothing}" >&2
            failures=$((failures + 1))
            ;;
        esac
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">/]+/' "$f" |
        sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/')
done

for dir in "${!unknown[@]}"; do
    echo "check-layers: $dir/ holds sources but has no row in the table of scripts/check-layers.sh" >&2
    failures=$((failures + 1))
done
if [ $failures -gt 0 ]; then
    echo "check-layers: $failures include(s) against the layer order" >&2
    exit 1
fi
echo "check-layers: ${#files[@]} files follow the layer order"
