#!/usr/bin/env bash
# Checks the hardening that a built teskel's ELF shows, and what it links.
# usage: check-hardening.sh TESKEL MACHINE [--exact-needed] [--fortified]
#   MACHINE is readelf's name for the architecture, as in "AArch64".
#   --fortified asks for fortified calls: teskel has some only where its
#   error lines are fortified (glibc's level 2 or more, with GCC). At level 1
#   nothing in teskel is fortified, so the ELF cannot show it, and musl has
#   no fortified calls at all.
#   --exact-needed asks for nothing NEEDED but libvarnel.so.2 and the libc
#   that the program interpreter goes with.
set -u
teskel=$1 machine=$2
shift 2
exact_needed="" fortified=""
for option in "$@"; do
  case $option in
    --exact-needed) exact_needed=$option ;;
    --fortified) fortified=$option ;;
    *) echo "check-hardening.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

header=$(readelf -hW "$teskel") && dynamic=$(readelf -dW "$teskel") &&
  segments=$(readelf -lW "$teskel") && symbols=$(readelf --dyn-syms -W "$teskel") ||
  { echo "FAIL: readelf cannot read $teskel"; exit 1; }

grep -Eq "Machine: +$machine\$" <<<"$header" && pass "machine is $machine" ||
  fail "machine is not $machine: $(grep Machine <<<"$header")"
grep -q 'Type: *DYN' <<<"$header" && grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" &&
  pass "position-independent executable" || fail "not a PIE"
grep -q 'GNU_RELRO' <<<"$segments" && pass "RELRO segment" || fail "no RELRO segment"
grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" && pass "BIND_NOW (full RELRO)" ||
  fail "lazy binding: no BIND_NOW"
stack=$(grep GNU_STACK <<<"$segments")
[ -n "$stack" ] && ! grep -Eq 'RWE|[[:space:]]E[[:space:]]' <<<"$stack" &&
  pass "non-executable stack" || fail "executable or unmarked stack: $stack"
grep -q '__stack_chk_fail' <<<"$symbols" && pass "stack protector" || fail "no stack protector"
if [ -n "$fortified" ]; then
  grep -Eq '__[a-z]+_chk\b' <<<"$symbols" && pass "fortified calls: $(grep -oE '__[a-z]+_chk\b' <<<"$symbols" | sort -u | tr '\n' ' ')" ||
    fail "no fortified calls"
fi
grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic" && fail "carries a run path: $(grep -E 'R(UN)?PATH' <<<"$dynamic")" ||
  pass "no RPATH or RUNPATH"
if [ "$exact_needed" = --exact-needed ]; then
  # The program interpreter is loaded whatever the ELF lists; on aarch64 the
  # stack protector's guard lives there, so the linker names it too.
  interpreter=$(sed -n 's/.*Requesting program interpreter: .*\/\([^]/]*\)\]/\1/p' <<<"$segments")
  needed=$(grep -oE 'Shared library: \[[^]]+\]' <<<"$dynamic" | sed 's/.*\[\(.*\)\]/\1/' |
    grep -vxF "${interpreter:-none}" | sort | tr '\n' ' ')
  # The C library's SONAME goes with its loader: glibc's ld-linux* loads
  # libc.so.6, musl's ld-musl-* is itself libc.so.
  case $interpreter in
    ld-linux*) libc=libc.so.6 ;;
    ld-musl-*) libc=libc.so ;;
    *) libc="" fail "a program interpreter of no known C library: '${interpreter:-none}'" ;;
  esac
  if [ -n "$libc" ]; then
    [ "$needed" = "$(printf '%s\n' "$libc" libvarnel.so.2 | sort | tr '\n' ' ')" ] &&
      pass "NEEDED only libvarnel.so.2 and $libc, besides the interpreter $interpreter" ||
      fail "NEEDED is: $needed"
  fi
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed for $teskel"; exit 1; }
