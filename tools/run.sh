#!/usr/bin/env bash
# Builds the Release configuration and starts calcuvia from the stage tree.
# Without a display (no DISPLAY set) it runs under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/test-env.sh"
dir="$(bash "$root/tools/build.sh" Release | tail -n 1)"
program="$dir/stage/bin/calcuvia"
if [ -z "${DISPLAY:-}" ]; then
  echo "calcuvia: no display; starting under xvfb-run (screen 1920x1080)"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
