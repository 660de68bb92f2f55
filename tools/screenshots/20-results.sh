#!/usr/bin/env bash
# The main window's result lists after a wipe from the list, and the viewer window of a
# multipart message.
set -euo pipefail
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$BUILD/tavixt-cli" --data-dir "$data" profiles --add "$DEMO/thunderbird/demo.default/" >/dev/null
"$BUILD/tavixt-cli" --data-dir "$data" check --all >/dev/null
XDG_RUNTIME_DIR=$data/runtime HOME=$data/home "$BUILD/tavixt-results-shot" "$data" "$DOCS"
