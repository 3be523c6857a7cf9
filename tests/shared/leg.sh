# What every script leg shares: its counts, the words for each check, and its
# closing line ("LEG: N passed, N failed, N skipped"), which scripts/test
# reads. A leg that cannot run here says "LEG: not run: WHY" instead.
# usage: . tests/shared/leg.sh LEG
# shellcheck shell=bash

leg=$1
# TERM or Ctrl-C ends the leg through its EXIT trap, where a leg stops
# what it started (bash runs no EXIT trap when a signal kills it).
trap 'exit 143' TERM
trap 'exit 130' INT
passed=0 failed=0 skipped=0
# What each result line starts with: a leg that runs its checks once for
# each of several boards (their Debian releases, say) names the one.
leg_prefix=
# The CPUs the leg may keep busy: what scripts/test gave it, or all of them.
leg_cpus=${TESKEL_LEG_CPUS:-$(nproc)}
ok() { echo "  ok: $leg_prefix$*"; passed=$((passed + 1)); }
bad() { echo "  FAIL: $leg_prefix$*"; failed=$((failed + 1)); }
skip() { echo "  SKIPPED: $leg_prefix$*"; skipped=$((skipped + 1)); }
not_run() { echo "$leg: not run: $*"; exit 0; }
# Ends the leg: its closing line, and a status that says whether all passed.
leg_end() {
  echo "$leg: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit
}
# A failure that leaves nothing more to check.
give_up() { bad "$*"; leg_end; }
