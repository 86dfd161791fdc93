#!/usr/bin/env bash
# Runs every benchmark program, one after another (they measure time, so never two at once),
# each in the same isolated world as the UI tests (tests/support/run-isolated.sh): its own
# HOME, XDG folders, debug log, D-Bus session and X display, so windows can be realized and
# nothing reaches the real HOME or the shared debug log. Extra arguments go to every program
# (for instance --benchmark_filter=...). Fails when any benchmark fails.
set -uo pipefail
build_dir=${1:-build}
shift || true
export REAL_HOME=${REAL_HOME:-$HOME}
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
shopt -s nullglob
status=0
ran=0
for program in "$build_dir"/bench/*_bench; do
  [[ -x $program ]] || continue
  echo "== $(basename "$program")"
  # The programs echo the debug log's lines; the figures are what matter here.
  bash tests/support/run-isolated.sh ui "$program" "$@" | sed -u '/^\[[A-Za-z]\+\] /d' || status=1
  ran=$((ran + 1))
done
if ((ran == 0)); then
  echo "No benchmark programs in $build_dir/bench (is libbenchmark-dev installed?)" >&2
  exit 1
fi
exit $status
