#!/usr/bin/env bash
# The results pane after a wipe from the list, and the viewer window of a multipart message.
set -euo pipefail
"$BUILD/tavixt-results-shot" "$DEMO" "$DOCS"
