#!/usr/bin/env bash
# The README's test command (and CI's): sets the machine up as root (scripts/setup-machine.sh), then runs
# scripts/check.sh, the part a developer repeats without root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-machine.sh"
bash "$root/scripts/check.sh"
