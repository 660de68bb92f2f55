#!/usr/bin/env bash
# Takes the screenshots in docs/ of the real windows: the desktop program runs under Xvfb
# with the xcb platform on the demo profile. Each window family has its own script in
# tools/screenshots/, run here in name order with BUILD, DEMO, DOCS and DISPLAY set.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD=${BUILD:-$PWD/build} DOCS=${DOCS:-$PWD/docs}
export QT_QPA_PLATFORM=xcb
mkdir -p "$DOCS"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEMO=$work/demo
"$BUILD/tavixt-make-demo" "$DEMO" >/dev/null
# xvfb-run is a POSIX shell script, which drops exported bash functions: the loop is passed
# as text.
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -euo pipefail
  for script in tools/screenshots/*.sh; do
    [[ -e $script ]] || continue
    echo "== $script"
    bash "$script"
  done'
