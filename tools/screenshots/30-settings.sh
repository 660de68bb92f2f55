#!/usr/bin/env bash
# The settings dialog, every category on the demo profile (see tools/screenshots/settings.cpp).
set -euo pipefail
"$BUILD/tavixt-shots-settings" "$DEMO" "$DOCS"
