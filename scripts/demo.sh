#!/usr/bin/env bash
# Installs what is needed, builds, writes the demo Thunderbird profile into demo/ and
# runs the main job on it. With --gui, opens the desktop program on the demo profile instead.
set -euo pipefail
cd "$(dirname "$0")/.."
gui=0
if [[ "${1:-}" == "--gui" ]]; then gui=1; fi
bash scripts/setup.sh
bash scripts/build.sh
rm -rf demo
profile=$(build/tavixt-make-demo demo)
if ((gui)); then
  # The desktop program knows the demo profile through the demo's own data folder.
  build/tavixt-cli --data-dir demo/data profiles --add "$profile" >/dev/null
  build/tavixt-cli --data-dir demo/data check --all >/dev/null
  exec build/tavixt --data-dir demo/data
fi
# The main job: every mailfolder of the demo profile, duplicates only displayed.
build/tavixt-cli --data-dir demo/data scan --profile "$profile" --all --action display
