#!/usr/bin/env bash
# Installs what building, testing and the demo need (Debian 12, as root).
# Safe to run again: packages already present are not fetched a second time.
set -euo pipefail

# fonts-liberation2: Liberation Sans, metric-compatible with Arial, draws the sleep message's glyphs.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6sql6-mysql libqt6sql6-sqlite libgl-dev
  mariadb-server-core mariadb-client
  xvfb xauth socat fonts-dejavu-core fonts-liberation2 python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
