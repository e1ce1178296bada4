#!/usr/bin/env bash
# Builds Release and Debug and runs the whole test suite of both under a virtual X display.
# Extra arguments go to ctest (for example: tools/test.sh -L lx).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/test-env.sh"

status=0
for config in Release Debug; do
  echo "== build $config"
  dir="$(bash "$root/tools/build.sh" "$config" | tail -n 1)"
  echo "== test $config"
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)" "$@" || status=1
done
exit $status
