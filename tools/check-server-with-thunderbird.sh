#!/usr/bin/env bash
# Checks the server tool against Thunderbird itself: a loopback Dovecot with planted
# duplicates (tavix-test-dovecot), Thunderbird 153 under Xvfb with an IMAP account on it and
# every folder synced for offline use; the tool scans by Light from Thunderbird's .msf files
# and moves the duplicates to the Trash; Thunderbird, started again, syncs, and its own
# summaries must show them in the Trash and no longer in their folders. A screenshot of
# Thunderbird's Trash is left in the work folder. Not part of CI: it needs the thunderbird,
# xvfb, xdotool and imagemagick packages (installed here when missing) and about two minutes.
#   bash tools/check-server-with-thunderbird.sh [WORK_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-$(mktemp -d)}
mkdir -p "$work"
need=()
for p in thunderbird xvfb xdotool imagemagick dovecot-imapd openssl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"; fi
[[ -x build/tavixt-cli && -x build/tavix-test-dovecot ]] || cmake --build build --target tavixt-cli tavix-test-dovecot

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The server: it runs until its stdin (a pipe held open here) closes.
mkfifo "$work/dovecot.in"
build/tavix-test-dovecot <"$work/dovecot.in" >"$work/dovecot.env" &
pids+=($!)
exec 3>"$work/dovecot.in"
for _ in $(seq 1 60); do grep -q '^PASSWORD=' "$work/dovecot.env" 2>/dev/null && break; sleep 0.5; done
# shellcheck disable=SC1091
source "$work/dovecot.env"
printf '%s\n' "$PASSWORD" >"$work/password"
chmod 600 "$work/password"

profile="$work/profile"
rm -rf "$profile" "$work/data"
mkdir -p "$profile"
# One IMAP account without encryption (loopback only; a self-signed certificate would need
# an exception in Thunderbird's certificate store), every folder downloaded for offline use,
# no first-run pages and nothing that calls out.
cat >"$profile/user.js" <<PREFS
user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server2");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.identity.id1.fullName", "User One");
user_pref("mail.identity.id1.useremail", "user1@example.test");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.server.server1.type", "imap");
user_pref("mail.server.server1.hostname", "127.0.0.1");
user_pref("mail.server.server1.port", $PLAIN_PORT);
user_pref("mail.server.server1.socketType", 0);
user_pref("mail.server.server1.authMethod", 3);
user_pref("mail.server.server1.userName", "user1");
user_pref("mail.server.server1.name", "user1@127.0.0.1");
user_pref("mail.server.server1.directory-rel", "[ProfD]ImapMail/127.0.0.1");
user_pref("mail.server.server1.using_subscription", false);
user_pref("mail.server.server1.offline_download", true);
user_pref("mail.server.server1.autosync_offline_stores", true);
user_pref("mail.server.server1.login_at_startup", true);
user_pref("mail.server.server1.trash_folder_name", "Trash");
user_pref("mail.server.server1.delete_model", 1);
user_pref("mail.server.server2.type", "none");
user_pref("mail.server.server2.hostname", "Local Folders");
user_pref("mail.server.server2.name", "Local Folders");
user_pref("mail.server.server2.userName", "nobody");
user_pref("mail.server.server2.directory-rel", "[ProfD]Mail/Local Folders");
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mailnews.start_page.enabled", false);
user_pref("mail.rights.version", 1);
user_pref("mail.provider.enabled", false);
user_pref("mail.inappnotifications.enabled", false);
user_pref("mailnews.auto_config.fetchFromISP.enabled", false);
user_pref("mailnews.auto_config.guess.enabled", false);
user_pref("app.update.enabled", false);
user_pref("app.update.auto", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("network.proxy.type", 0);
PREFS

export DISPLAY=:96
Xvfb :96 -screen 0 1280x800x24 >/dev/null 2>&1 &
pids+=($!)
sleep 2

# Runs Thunderbird on the profile: answers its password prompt, gives it time to sync every
# folder (at least until the offline copy of the given folder, if any, is there), takes a screenshot
# (after a click at the given position, if any) and quits with Ctrl+Q.
run_thunderbird() {
  local shot=$1 folder=$2 click=${3:-}
  thunderbird --no-remote -profile "$profile" >>"$work/thunderbird.log" 2>&1 &
  local tb=$!
  local prompt=""
  for _ in $(seq 1 60); do
    prompt=$(xdotool search --onlyvisible --name "Enter your password" 2>/dev/null | head -1 || true)
    [[ -n "$prompt" ]] && break
    sleep 1
  done
  if [[ -n "$prompt" ]]; then
    xdotool windowactivate --sync "$prompt" 2>/dev/null || true
    xdotool type --delay 50 "$PASSWORD"
    xdotool key Return
  fi
  sleep 15
  for _ in $(seq 1 40); do
    [[ -z "$folder" || -s "$profile/ImapMail/127.0.0.1/$folder" ]] && break
    sleep 1
  done
  sleep 5
  if [[ -n "$click" ]]; then
    # shellcheck disable=SC2086
    xdotool mousemove $click click 1
    sleep 5
  fi
  import -display "$DISPLAY" -window root "$shot" 2>/dev/null || true
  local window
  window=$(xdotool search --onlyvisible --class thunderbird | head -1 || true)
  [[ -n "$window" ]] && xdotool key --window "$window" ctrl+q
  for _ in $(seq 1 30); do kill -0 "$tb" 2>/dev/null || break; sleep 1; done
  kill "$tb" 2>/dev/null || true
  wait "$tb" 2>/dev/null || true
}

# Message-IDs of the live rows of a folder's summary, one per line, sorted.
ids_of() {
  build/tavixt-cli summary --json "$profile/ImapMail/127.0.0.1/$1.msf" 2>/dev/null |
    grep '"messageId"' | sed 's/.*"messageId": "\(.*\)".*/\1/' | sort || true
}

run_thunderbird "$work/thunderbird-synced.png" Archive
for folder in INBOX Archive; do
  [[ -s "$profile/ImapMail/127.0.0.1/$folder" && -s "$profile/ImapMail/127.0.0.1/$folder.msf" ]] ||
    { echo "Thunderbird did not sync $folder for offline use (see $work/thunderbird-synced.png)"; exit 1; }
done

build/tavixt-cli --data-dir "$work/data" server scan --profile "$profile" --method light --action move --yes \
  --allow-plain --password-file "$work/password" --json >"$work/scan.json"
[[ $(grep -c '"source": *"summary"' "$work/scan.json") -ge 2 ]] || { echo "the scan did not read Thunderbird's summaries"; exit 1; }

# The Trash: the account's second folder in Thunderbird 153's folder pane at 1280x800.
run_thunderbird "$work/thunderbird-trash.png" "" "${TRASH_AT:-130 169}"

inbox=$(ids_of INBOX | tr '\n' ' ')
archive=$(ids_of Archive | tr '\n' ' ')
# Thunderbird keeps the moved messages' rows in Trash.msf without downloading them yet, so the
# Trash is read through the tool's own reading of that summary: four rows, q1 twice.
build/tavixt-cli --data-dir "$work/data" server scan --profile "$profile" --method light --folder Trash \
  --allow-plain --password-file "$work/password" --json >"$work/trash.json"
trash=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); f=d["folders"][0]
print(f["source"], f["messages"], f["duplicates"])' "$work/trash.json")
echo "Thunderbird after the move: INBOX: $inbox| Archive: $archive| Trash (source, messages, duplicates): $trash"
echo "(screenshots: $work/thunderbird-synced.png, $work/thunderbird-trash.png)"
[[ "$inbox" == "l1@example.test q1@example.test t1@example.test " ]]
[[ "$archive" == "h1@example.test " ]]
[[ "$trash" == "summary 4 1" ]]
echo "OK"
