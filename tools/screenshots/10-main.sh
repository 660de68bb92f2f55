#!/usr/bin/env bash
# The main window (results view and log view after a scan of the demo profile), the
# information box with the scan summary and the about box.
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$BUILD/tavixt-cli" --data-dir "$data" profiles --add "$DEMO/thunderbird/demo.default/" >/dev/null
"$BUILD/tavixt-cli" --data-dir "$data" check --all >/dev/null
XDG_RUNTIME_DIR=$data/runtime HOME=$data/home "$BUILD/tavixt-screenshots" "$data" "$DOCS"
