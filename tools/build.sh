#!/usr/bin/env bash
# Configures and builds one configuration: tools/build.sh [Release|Debug]
# Release builds into build/, Debug into build-debug/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
config="${1:-Release}"
case "$config" in
  Release) dir="$root/build" ;;
  Debug) dir="$root/build-debug" ;;
  *) echo "usage: tools/build.sh [Release|Debug]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$config" >/dev/null
cmake --build "$dir" -j "$(nproc)"
echo "$dir"
