#!/bin/sh
# Runs teskel's installed run-ptest for the LAVA definition beside it. Its
# lines reach the console as they come, for the definition's parse pattern.
# If it cannot be run, or ends with a failure without one FAIL: line, or
# reports no case at all, the failing case "run-ptest" says so: no case of
# the table ever goes missing without a failure to show for it. Always
# exits 0, as each LAVA step runs under sh -e.
# usage: teskel-ptest.sh RUN_PTEST
run_ptest=$1
marks=${TMPDIR:-/tmp}/teskel-ptest.$$
rm -f "$marks".*
{ "$run_ptest" 2>&1; echo "@@run-ptest status $?"; } | while IFS= read -r line; do
    case $line in
    "@@run-ptest status "*) echo "${line#@@run-ptest status }" >"$marks.status" ;;
    "FAIL: "*) printf '%s\n' "$line"; : >"$marks.failed"; : >"$marks.cases" ;;
    "PASS: "* | "SKIP: "*) printf '%s\n' "$line"; : >"$marks.cases" ;;
    *) printf '%s\n' "$line" ;;
    esac
done
status=
[ -f "$marks.status" ] && read -r status <"$marks.status"
why=
if [ ! -f "$marks.cases" ]; then
    why="run-ptest ($run_ptest) reported no case, status ${status:-unknown}"
elif [ "${status:-1}" != 0 ] && [ ! -f "$marks.failed" ]; then
    why="run-ptest ($run_ptest) failed with status ${status:-unknown} and named no failing case"
fi
rm -f "$marks".*
if [ -n "$why" ]; then
    echo "teskel-ptest: $why"
    lava-test-case run-ptest --result fail
fi
exit 0
