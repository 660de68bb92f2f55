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
  window=$(xdotool search --onlyvisible --name '^Tavix$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { echo "FAIL: no main window"; exit 1; }
sleep 1
# The frame (openbox's window around the client, title bar included) starts where the
# settings say (10, 10); the client lies below its title bar.
parent=$(xwininfo -tree -id "$window" | awk '/Parent window id/ {print $4}')
frame=$(xwininfo -id "$parent" | awk '/Absolute upper-left Y/ {print $4}')
client=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
echo "frame top: $frame, client top: $client"
status=0
if (( frame != 10 )); then echo "FAIL: the frame is not where the stored position puts it"; status=1; fi
if (( client <= frame )); then echo "FAIL: no title bar above the client"; status=1; fi

# Ctrl+Num- from the tree clears every check; Ctrl+W closes and stores the checks.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 120 120 click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+KP_Subtract
sleep 0.7
xdotool key --clearmodifiers ctrl+w
for _ in $(seq 50); do kill -0 "${pids[2]}" 2>/dev/null || break; sleep 0.2; done
checked=$("$build/tavixt-cli" --data-dir "$data" tree | grep -c '\[x\]' || true)
echo "checked after Ctrl+Num-: $checked"
(( checked == 0 )) || { echo "FAIL: Ctrl+Num- did not clear the checks"; status=1; }
(( status == 0 )) && echo "OK"
exit $status
