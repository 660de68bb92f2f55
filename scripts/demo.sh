#!/usr/bin/env bash
# Installs what is needed, builds what the demo runs, writes the demo Thunderbird profile into
# demo/ and runs the main job on it. With --gui, opens the desktop program on the demo
# profile instead.
set -euo pipefail
cd "$(dirname "$0")/.."
gui=0
if [[ "${1:-}" == "--gui" ]]; then gui=1; fi
targets=(tavixt-cli tavixt-make-demo)
if ((gui)); then
  bash scripts/setup.sh gui
  targets+=(tavixt Lumo)
else
  bash scripts/setup.sh cli
fi
# Only the programs the demo runs: no tests, and the desktop program only with --gui, built
# unoptimised (the Quick build type) since compiling is most of the demo's time. A build folder
# configured before keeps its options (scripts/build.sh and test.sh build everything optimised).
options=()
if [[ ! -f build/CMakeCache.txt ]]; then options+=(-DCMAKE_BUILD_TYPE=Quick -DTAVIX_TESTS=OFF -DTAVIX_GUI=OFF); fi
if ((gui)); then options+=(-DTAVIX_GUI=ON); fi
cmake -S . -B build "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target "${targets[@]}"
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
