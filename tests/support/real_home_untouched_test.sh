#!/usr/bin/env bash
# The test run never works in the real HOME: tests that ctest runs directly get a temporary
# one and no session bus (with its keyring) of the real one.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
[[ -n ${REAL_HOME:-} ]] || { echo "not run by scripts/run-tests.sh; nothing to check"; exit 0; }
[[ $HOME != "$REAL_HOME" ]] || fail "HOME is the real home ($HOME)"
[[ $HOME == "${TMPDIR:-/tmp}"/* ]] || fail "HOME is not a temporary folder ($HOME)"
[[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] || fail "a session bus is shared: $DBUS_SESSION_BUS_ADDRESS"
echo "ok"
