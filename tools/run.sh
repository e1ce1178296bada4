#!/usr/bin/env bash
# Builds the Release configuration and starts what exists of calcuvia.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/test-env.sh"
dir="$(bash "$root/tools/build.sh" Release | tail -n 1)"
# The GUI program is not built yet: run the runtime library's checks instead.
echo "calcuvia: the GUI program does not exist yet; running the runtime library checks."
ctest --test-dir "$dir" -L lx --output-on-failure
