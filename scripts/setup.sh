#!/usr/bin/env bash
# Installs what building, testing and the demo need (Debian 12, as root).
# Safe to run again: packages already present are not fetched a second time.
set -euo pipefail

# fonts-liberation2: Liberation Sans, metric-compatible with Arial, draws the sleep message's glyphs.
# The scripts the users write names and messages in (packaging/FONTS.md): fonts-dejavu-core for Latin,
# Greek, Cyrillic, Arabic and Hebrew; fonts-tlwg-garuda-ttf for Thai; fonts-wqy-microhei for Chinese,
# Japanese and Korean. Qt falls back to them for any character the chosen face lacks.
# libsqlite3-dev: the header and link library of the SQLite that libqt6sql6-sqlite loads; the punch
# journal runs its per-record statements through it on the plugin's own connection.
# galera-4, rsync, mariadb-server: the private Galera cluster of the multi-node tests. mariadb-server only
# for its state-transfer scripts (wsrep_sst_rsync and their tools) and the user mysql the nodes run as;
# its system service is not started (below) and never used.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6sql6-mysql libqt6sql6-sqlite libsqlite3-dev libgl-dev
  mariadb-server-core mariadb-client
  xvfb xauth socat fonts-dejavu-core fonts-liberation2 fonts-tlwg-garuda-ttf fonts-wqy-microhei python3
  galera-4 rsync mariadb-server
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # No service of these packages starts: the tests run servers of their own.
  if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
