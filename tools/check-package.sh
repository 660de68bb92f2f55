#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root (dpkg-deb -x) and runs the installed
# programs from there: --version and a scan of the demo profile through the /usr/bin link,
# the viewer library beside tavixt, every shared library the binaries need, the manual pages,
# the bash completion and the menu entry.
#
#   tools/check-package.sh [PACKAGE.deb] [BUILD_FOLDER]
# PACKAGE.deb: default the newest dist/tavix_*.deb; BUILD_FOLDER (default build/) gives
# tavixt-make-demo, which writes the demo profile and is not part of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls -t dist/tavix_*.deb 2>/dev/null | head -n 1)}
build=${2:-build}
[[ -f $deb ]] || { echo "no package: run scripts/package.sh first" >&2; exit 2; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

dpkg-deb -I "$deb"
dpkg-deb -x "$deb" "$root"
usr=$root/usr
echo

for program in tavixt-cli tavixt; do
  [[ $program == tavixt && ! -e $usr/lib/tavix/tavixt ]] && continue
  if [[ $(readlink "$usr/bin/$program") == ../lib/tavix/$program && -x $usr/lib/tavix/$program ]]; then
    pass "/usr/bin/$program -> ../lib/tavix/$program"
  else
    fail "/usr/bin/$program is not a relative link to ../lib/tavix/$program"
  fi
done

# Shared libraries: all found on this system (what the computed dependencies promise).
while IFS= read -r -d '' file; do
  if [[ $(head -c 4 "$file" | tail -c 3) == ELF ]]; then
    missing=$(ldd "$file" 2>&1 | grep 'not found' || true)
    if [[ -n $missing ]]; then fail "${file#"$root"} needs: $missing"; else pass "${file#"$root"}: every library found"; fi
  fi
done < <(find "$usr/lib/tavix" -type f -print0)

version=$("$usr/bin/tavixt-cli" --version)
[[ $version == "Tavix 1.0.0.0" ]] && pass "tavixt-cli --version: $version" || fail "tavixt-cli --version printed '$version'"

work=$root/work
mkdir -p "$work"
profile=$("$build/tavixt-make-demo" "$work/demo")
set +e
HOME=$work XDG_DATA_HOME= XDG_CONFIG_HOME=$work/config \
  "$usr/bin/tavixt-cli" --data-dir "$work/data" scan --profile "$profile" --all --action display --json >"$work/scan.json"
code=$?
set -e
duplicates=$(grep -o '"originalId"' "$work/scan.json" | wc -l || true)
[[ $code == 3 ]] && echo "note: Thunderbird runs, so the scan was refused: close it and check again"
if [[ $code == 0 && $duplicates -gt 0 ]]; then
  pass "scan of the demo profile through /usr/bin/tavixt-cli: $duplicates duplicates"
else
  fail "scan of the demo profile: exit code $code, $duplicates duplicates"
fi

if [[ -e $usr/lib/tavix/tavixt ]]; then
  viewer=$usr/lib/tavix/libLumo.so
  if [[ -f $viewer ]]; then
    pass "viewer library beside tavixt"
    if command -v nm >/dev/null; then
      for entry in extInitialize extViewMessageRaw extFinish; do
        nm -D --defined-only "$viewer" | grep -qw "$entry" && pass "viewer exports $entry" || fail "viewer lacks $entry"
      done
    fi
  else
    echo "note: this package has no viewer library (libLumo.so): viewing messages is off"
  fi
  # The desktop program starts (Qt finds its platform plugin) and is still running after 5 s.
  # It closes a running Thunderbird at start-up, so it is started only when none runs.
  if ! command -v pgrep >/dev/null || pgrep -u "$(id -u)" -x thunderbird >/dev/null || pgrep -u "$(id -u)" -x thunderbird-bin >/dev/null; then
    echo "note: tavixt not started (Thunderbird runs, or pgrep is missing)"
  else
    set +e
    HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen \
      timeout 5 "$usr/bin/tavixt" --data-dir "$work/gui-data" >"$work/gui.log" 2>&1
    code=$?
    set -e
    [[ $code == 124 ]] && pass "tavixt starts through /usr/bin/tavixt" || fail "tavixt ended with $code: $(head -c 500 "$work/gui.log")"
  fi
  for f in share/applications/tavixt.desktop share/icons/hicolor/scalable/apps/tavixt.svg share/man/man1/tavixt.1.gz; do
    [[ -f $usr/$f ]] && pass "/usr/$f" || fail "/usr/$f missing"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$usr/share/applications/tavixt.desktop" && pass "desktop entry valid" || fail "desktop entry"
  fi
fi

for page in tavixt-cli tavixt; do
  file=$usr/share/man/man1/$page.1.gz
  [[ $page == tavixt && ! -e $usr/lib/tavix/tavixt ]] && continue
  if gzip -t "$file" && warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) && [[ -z $warnings ]]; then
    pass "manual page $page(1): $(MANWIDTH=80 man -l "$file" 2>/dev/null | wc -l) lines"
  else
    fail "manual page $page(1): $warnings"
  fi
done

completion=$usr/share/bash-completion/completions/tavixt-cli
offered=$(bash -c "source '$completion'; COMP_WORDS=(tavixt-cli scan --action ''); COMP_CWORD=3; _tavixt_cli; echo \${COMPREPLY[*]}")
[[ $offered == "display wipe transfer" ]] && pass "bash completion: scan --action offers $offered" || fail "bash completion offered '$offered'"

echo
if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "package checked: $(basename "$deb")"
