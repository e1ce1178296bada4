#!/usr/bin/env bash
# Builds Release and Debug and runs the whole test suite of both under a virtual X display.
# Extra arguments go to ctest (for example: tools/test.sh -L lx).
# Failures of every configuration are listed again at the end, with a second run of the failed
# tests and their output, so the tail of the log names them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/test-env.sh"

# One virtual display for every run; Xvfb picks a free display number itself and reports it
# once it accepts clients.
xvfb_dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$xvfb_dir/display" 2>"$xvfb_dir/log" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$xvfb_dir"' EXIT
for _ in $(seq 300); do
  [ -s "$xvfb_dir/display" ] && break
  kill -0 $xvfb_pid 2>/dev/null || { cat "$xvfb_dir/log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$xvfb_dir/display" ] || { echo "Xvfb did not report a display" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$xvfb_dir/display")"

run_ctest() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$(nproc)" "${@:2}"
}

failed=()
for config in Release Debug; do
  echo "== build $config"
  dir="$(bash "$root/tools/build.sh" "$config" | tail -n 1)"
  echo "== test $config"
  run_ctest "$dir" "$@" || failed+=("$config:$dir")
done

for entry in "${failed[@]}"; do
  config="${entry%%:*}" dir="${entry#*:}"
  echo "== failed in $config:"
  cat "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
  echo "== second run of the failed $config tests"
  run_ctest "$dir" --rerun-failed || true
done
[ ${#failed[@]} -eq 0 ]
