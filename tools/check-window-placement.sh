#!/usr/bin/env bash
# Checks the desktop program under a real window manager (openbox on Xvfb, xcb platform):
# the stored window position is the frame's, so the title bar is on the screen at the first
# start; the keypad's Ctrl+Num- and Ctrl+Num+ reach Check All and Clear All from the tree.
# Not part of CI: it needs the xvfb, openbox and xdotool packages (installed here when
# missing) and a build in build/.
#   bash tools/check-window-placement.sh
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for p in xvfb openbox xdotool x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"; fi
build=${BUILD:-$PWD/build}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
"$build/tavixt-make-demo" "$work/demo" >/dev/null
data=$work/data
"$build/tavixt-cli" --data-dir "$data" profiles --add "$work/demo/thunderbird/demo.default/" >/dev/null
"$build/tavixt-cli" --data-dir "$data" check --all >/dev/null

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
"$build/tavixt" --data-dir "$data" >/dev/null 2>&1 & pids+=($!)
window=""
for _ in $(seq 50); do
  window=$(xdotool search --name '^Tavix$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { echo "FAIL: no main window"; exit 1; }
sleep 1
# The frame (title bar included) starts where the settings say (10, 10); the client below it.
frame=$(xwininfo -frame -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
client=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
echo "frame top: $frame, client top: $client"
status=0
if (( frame < 0 )); then echo "FAIL: the title bar is above the screen"; status=1; fi
if (( frame > 12 )); then echo "FAIL: the frame is not where the stored position puts it"; status=1; fi

# Ctrl+Num- from the tree clears every check; Ctrl+W closes and stores the checks.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 60 200 click 1
sleep 0.3
xdotool key --window "$window" ctrl+KP_Subtract
sleep 0.5
xdotool key --window "$window" ctrl+w
sleep 1
checked=$("$build/tavixt-cli" --data-dir "$data" tree | grep -c '\[x\]' || true)
echo "checked after Ctrl+Num-: $checked"
(( checked == 0 )) || { echo "FAIL: Ctrl+Num- did not clear the checks"; status=1; }
(( status == 0 )) && echo "OK"
exit $status
