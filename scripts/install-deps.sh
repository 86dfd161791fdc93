#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vantry need.
# Quick when everything is present: apt is only touched for what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libgtkmm-4.0-dev libwebkitgtk-6.0-dev libvte-2.91-gtk4-dev
  libglib2.0-dev-bin libsecret-1-dev libsecret-tools libsoup-3.0-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 gnome-keyring at-spi2-core libatspi2.0-dev
  git lsof procps xdg-utils desktop-file-utils
  imagemagick xdotool fzf clang-format ccache
)

# node and npm may come from elsewhere than Debian (a newer build on PATH); only
# ask apt for them when the commands are missing, so we never fight another install.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
