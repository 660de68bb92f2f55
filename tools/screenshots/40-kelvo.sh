#!/usr/bin/env bash
# The server tool's window after a Light scan of a loopback Dovecot (dovecot-imapd).
set -euo pipefail
"$BUILD/kelvo-screenshot" "$DOCS/kelvo.png"
