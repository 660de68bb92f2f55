#!/usr/bin/env bash
# Installs the Debian packages that building Tavix needs; packages already present are
# skipped, so a second run is fast.
#   setup.sh        everything: the programs, the tests and the benchmarks
#   setup.sh cli    only what tavixt-cli and the demo-profile generator need
#   setup.sh gui    that and the desktop program
set -euo pipefail
what=${1:-all}
packages=(build-essential cmake pkg-config libgmime-3.0-dev libpugixml-dev zlib1g-dev libetpan-dev libgnutls28-dev
          libcli11-dev nlohmann-json3-dev tzdata ca-certificates)
gui=(qt6-base-dev qt6-multimedia-dev libqt6svg6 libxcb-ewmh-dev fonts-dejavu-core)
# "all" adds the tests' needs, among them MinGW-w64, which compiles the Windows-only sources.
case "$what" in
  cli) ;;
  gui) packages+=("${gui[@]}") ;;
  all) packages+=("${gui[@]}" libgtest-dev libbenchmark-dev xvfb xauth dovecot-imapd openssl g++-mingw-w64-x86-64-posix) ;;
  *) echo "usage: setup.sh [cli|gui|all]" >&2; exit 2 ;;
esac
# The fuzz targets: clang, and its sanitizer and libFuzzer runtimes (only recommended by clang).
if [[ "${TAVIX_FUZZ:-0}" == 1 ]]; then packages+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  # The packages' services (the system's Dovecot) are not started by the install: the tests run
  # their own servers, and nothing is left running. Only done where no policy is set already.
  policy=/usr/sbin/policy-rc.d
  added_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    added_policy=1
  fi
  status=0
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  if ((added_policy)); then "${sudo_cmd[@]}" rm -f "$policy"; fi
  if ((status)); then exit "$status"; fi
fi
