#!/usr/bin/env bash
# Runs one test program in a world of its own: temporary HOME and XDG folders, its own
# debug log, a private D-Bus session with an unlocked gnome-keyring (the real Secret
# Service), and for UI and end-to-end tests a private Xvfb display. Everything is torn down afterwards.
set -uo pipefail
label=$1; shift

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantry-test.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME="$tmp/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
export VANTRY_DEBUG_LOG="$tmp/vantry-debug.log"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# npm's cache stays shared between tests so installs are not fetched again each time.
export npm_config_cache="${npm_config_cache:-${REAL_HOME:-/root}/.npm}"

if [[ $label == ui || $label == e2e ]]; then
  exec 3>"$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.05; done
  exec 3>&-
  export DISPLAY=":$(head -n1 "$tmp/display")" GDK_BACKEND=x11
fi

# The inner script starts the keyring on the private bus, waits for it, then runs the test.
inner='
printf "vantry-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.05
done
"$@"; rc=$?
kill $keyring 2>/dev/null; wait $keyring 2>/dev/null
exit $rc'
dbus-run-session -- bash -c "$inner" test "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
