#!/usr/bin/env bash
# Runs every CTest test. Each test program gets its own HOME, XDG folders, D-Bus session,
# unlocked gnome-keyring and (for UI tests) X display from tests/support/run-isolated.sh;
# the few tests run directly (node's test runner, the format check) get a temporary HOME
# here, so nothing a test does reaches the real one.
set -euo pipefail
build_dir=${1:-build}
export REAL_HOME=$HOME
mkdir -p "$build_dir/test-artifacts"
export VANTRY_TEST_ARTIFACTS="$(cd "$build_dir/test-artifacts" && pwd)"

# npm's cache stays the user's, so fixture installs are not downloaded again each run.
export npm_config_cache="${npm_config_cache:-$REAL_HOME/.npm}"
home=$(mktemp -d "${TMPDIR:-/tmp}/vantry-tests-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "${@:2}"
