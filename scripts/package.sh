#!/usr/bin/env bash
# Builds the Debian package dist/tavix_VERSION_ARCH.deb: installs what is needed, builds what
# the package holds (programs, viewer library, manual pages, completion) in build/ and runs
# CPack, whose dpkg-shlibdeps (package dpkg-dev, part of build-essential) computes the
# run-time dependencies from the binaries. Check it with tools/check-package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_GUI=ON "$@" >/dev/null
cmake --build build -j"$(nproc)" --target tavix_installables
mkdir -p dist
(cd build && cpack -G DEB -B "$PWD/../dist" >/dev/null)
rm -rf dist/_CPack_Packages
ls -1 dist/tavix_*.deb
