#!/usr/bin/env bash
# Installs what is needed, builds, builds the fuzz targets with clang in build-fuzz (built
# only, not run: a target that no longer builds fails here), and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
TAVIX_FUZZ=1 bash scripts/setup.sh all
bash scripts/build.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTAVIX_FUZZ=ON -DTAVIX_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
