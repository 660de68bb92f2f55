#!/usr/bin/env bash
# Asks Thunderbird itself which of two "X-Mozilla-Status" lines of a header it reads: copies
# the POP3 profile Thunderbird 153 wrote (tests/fixtures), puts the Inbox of
# tests/fixtures/thunderbird-real/status-lines in place without its summary, opens that Inbox
# in Thunderbird under Xvfb (which rebuilds the summary), closes Thunderbird with Ctrl+Q and
# compares the rows of the rebuilt summary with the live messages the mailfolder reader sees.
# Not part of CI: it needs the thunderbird, xvfb, xdotool and imagemagick packages (installed
# here when missing) and about a minute.
#   bash tools/check-status-lines-with-thunderbird.sh [WORK_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-$(mktemp -d)}
mkdir -p "$work"
need=()
for p in thunderbird xvfb xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"; fi
[[ -x build/tavixt-cli ]] || bash scripts/build.sh

profile="$work/profile"
rm -rf "$profile"
cp -r tests/fixtures/thunderbird/real-pop3-profile "$profile"
chmod -R u+w "$profile"
sed -i "s|/home/user/.thunderbird/abcd1234.default-esr|$profile|g" "$profile/prefs.js"
cat > "$profile/user.js" <<'PREFS'
user_pref("offline.startup_state", 3);
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mailnews.start_page.enabled", false);
user_pref("mail.rights.version", 1);
user_pref("app.update.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("mail.server.server1.login_at_startup", false);
PREFS
inbox="$profile/Mail/127.0.0.1/Inbox"
cp tests/fixtures/thunderbird-real/status-lines/Inbox "$inbox"
rm -f "$inbox.msf"

export DISPLAY=:${TAVIX_CHECK_DISPLAY:-98}
Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 2
thunderbird --no-remote -profile "$profile" >"$work/thunderbird.log" 2>&1 &
tb=$!
sleep 25
# Expand the POP3 account and open its Inbox (positions of Thunderbird 153's folder pane).
xdotool mousemove 59 113 click 1; sleep 2
xdotool mousemove 150 141 click 1; sleep 10
import -display "$DISPLAY" -window root "$work/thunderbird.png" 2>/dev/null || true
window=$(xdotool search --onlyvisible --class thunderbird | head -1 || true)
[[ -n "$window" ]] && xdotool key --window "$window" ctrl+q
for _ in $(seq 1 30); do kill -0 $tb 2>/dev/null || break; sleep 1; done
kill $tb 2>/dev/null || true

offsets() { python3 -c 'import json,sys; print(" ".join(str(m["offset"]) for m in json.load(sys.stdin) if not m.get("deleted")))'; }
rows=$(build/tavixt-cli summary --json "$inbox.msf" | offsets)
live=$(build/tavixt-cli messages --json "$inbox" | offsets)
echo "Thunderbird's rows at offsets: $rows; live by the first status line: $live (screenshot: $work/thunderbird.png)"
[[ "$rows" == "$live" ]]
