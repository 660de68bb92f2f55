#!/usr/bin/env bash
# Installs what is needed, builds, writes the demo Thunderbird profile into demo/ and
# runs the main job on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -rf demo
profile=$(build/tavixt-make-demo demo)
# The main job: every mailfolder of the demo profile, duplicates only displayed.
build/tavixt-cli --data-dir demo/data scan --profile "$profile" --all --action display
