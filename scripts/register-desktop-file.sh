#!/usr/bin/env bash
# Registers vantry.desktop for the current user so that fendro:// links (the GitHub
# sign-in callback) reach the running Vantry window.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
sed "s|^Exec=vantry|Exec=$build_dir/src/vantry|" resources/vantry.desktop >"$apps/vantry.desktop"
update-desktop-database "$apps" 2>/dev/null || true
xdg-mime default vantry.desktop x-scheme-handler/fendro 2>/dev/null || true
