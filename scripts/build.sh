#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug information): the
# programs, the desktop program and the tests, whatever an earlier demo left configured.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TESTS=ON -DTAVIX_GUI=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
