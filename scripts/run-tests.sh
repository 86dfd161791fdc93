#!/usr/bin/env bash
# Runs every CTest test under a private D-Bus session with an unlocked gnome-keyring and
# an Xvfb display. Each test program additionally gets its own session, keyring, folders
# and (for UI tests) display from tests/support/run-isolated.sh.
set -euo pipefail
build_dir=${1:-build}
export REAL_HOME=$HOME
mkdir -p "$build_dir/test-artifacts"
export VANTRY_TEST_ARTIFACTS="$(cd "$build_dir/test-artifacts" && pwd)"

inner='
printf "vantry-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
ctest --test-dir "$0" --output-on-failure -j "$(nproc)"; rc=$?
kill $keyring 2>/dev/null
exit $rc'
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x860x24" bash -c "$inner" "$build_dir" \
  2> >(grep -v 'Failed to set fd limit' >&2)
