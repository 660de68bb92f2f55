#!/usr/bin/env bash
# Installs what is needed, builds, writes the demo Thunderbird profile into demo/ and
# runs the main job on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf demo
build/tavixt-make-demo demo >/dev/null
build/tavixt-cli --data-dir demo/data messages "demo/thunderbird/demo.default/Mail/Local Folders/Inbox"
