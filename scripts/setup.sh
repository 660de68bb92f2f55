#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tavix need; packages already
# present are skipped, so a second run is fast.
set -euo pipefail
packages=(build-essential cmake pkg-config libgmime-3.0-dev libpugixml-dev zlib1g-dev libetpan-dev libgnutls28-dev
          libcli11-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev tzdata
          qt6-base-dev qt6-multimedia-dev libqt6svg6 libxcb-ewmh-dev fonts-dejavu-core xvfb xauth
          dovecot-imapd openssl ca-certificates)
if [[ "${TAVIX_FUZZ:-0}" == 1 ]]; then packages+=(clang); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
