#!/usr/bin/env bash
# Checks the installed teskel.service: systemd-analyze verify finds nothing to
# say about it (with its ExecStart and manual page looked up in the install),
# its ExecStart is the installed teskel, and systemd-analyze security rates
# its overall exposure at 1.2 or lower (the level the unit is built to).
# usage: check-unit.sh BUILD_DIR    (exits 77, skipped, without systemd-analyze or man)
set -u
build=$1
type -P systemd-analyze >/dev/null || { echo "systemd-analyze is not installed (Debian's systemd)"; exit 77; }
# verify looks the unit's Documentation=man: page up with man(1), and
# counts a man that cannot run as a page that is not there.
type -P man >/dev/null ||
  { echo "man is not installed (Debian's man-db), which systemd-analyze verify looks the manual page up with"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/teskel-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null || { echo "FAIL: install"; exit 1; }
unit=$(find "$work/root" -name teskel.service)
[ -n "$unit" ] || { echo "FAIL: no teskel.service installed"; exit 1; }
echo "installed: ${unit#"$work/root"}"

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$exec_start" = /usr/bin/teskel ] && [ -x "$work/root$exec_start" ] &&
  echo "ok: ExecStart is the installed teskel, $exec_start" ||
  fail "ExecStart is '$exec_start', not the installed /usr/bin/teskel"

said=$(MANPATH=$work/root/usr/share/man systemd-analyze verify --root="$work/root" \
  "${unit#"$work/root"}" 2>&1)
status=$?
[ "$status" -eq 0 ] && [ -z "$said" ] && echo "ok: systemd-analyze verify has nothing to say" ||
  fail "systemd-analyze verify (status $status): $said"

security=$(systemd-analyze security --offline=yes "$unit" 2>&1)
exposure=$(sed -n 's/.*Overall exposure level for teskel.service: \([0-9.]*\).*/\1/p' <<<"$security")
if [ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 1.2) }'; then
  echo "ok: $(grep 'Overall exposure' <<<"$security")"
else
  grep -E '^✗' <<<"$security" | head -n 20
  fail "overall exposure '${exposure:-unknown}' is not 1.2 or lower"
fi
[ "$failures" -eq 0 ]
