#!/bin/sh
# Runs the board's start-up benchmark for the LAVA definition beside it and
# reports its figures as LAVA cases with measurements:
#   teskel-startup  teskel's median start-up, in us
#   floor-startup   the floor's, in us
#   startup-ratio   teskel's time over the floor's, paired by round: pass
#                   when at most MAX_RATIO
#   startup-verdict the same pass or fail with no measurement, for a
#                   result store that keeps a case's measurement and drops
#                   its result (SQUAD does)
# A benchmark that cannot run, or a teskel that does not complete its run
# on the board, is the failing cases teskel-startup and startup-verdict,
# with the reason in the log, and no ratio. Always exits 0, as each LAVA
# step runs under sh -e.
# usage: teskel-startup.sh RUN_STARTUP RUNS MAX_RATIO [TESKEL [FLOOR]]
run_startup=$1 runs=$2 max=$3 teskel=${4:-} floor=${5:-}
# An empty TESKEL or FLOOR is run-startup's own default.
out=$("$run_startup" "$runs" "$teskel" "$floor" 2>&1)
status=$?
printf '%s\n' "$out"
floor_us=$(printf '%s\n' "$out" | awk '$1 == "floor" { print $2 }')
teskel_us=$(printf '%s\n' "$out" | awk '$1 == "teskel" { print $2 }')
ratio=$(printf '%s\n' "$out" | awk '$1 == "teskel" { print $3 }')
if [ "$status" != 0 ] || [ -z "$floor_us" ] || [ -z "$teskel_us" ] || [ -z "$ratio" ]; then
    echo "teskel-startup: no figures from $run_startup (status $status)"
    lava-test-case teskel-startup --result fail
    lava-test-case startup-verdict --result fail
    exit 0
fi
lava-test-case teskel-startup --result pass --measurement "$teskel_us" --units us
lava-test-case floor-startup --result pass --measurement "$floor_us" --units us
if awk -v r="$ratio" -v m="$max" 'BEGIN { exit !(r <= m) }'; then
    verdict=pass
else
    echo "teskel-startup: teskel takes $ratio times the floor's start-up, above $max"
    verdict=fail
fi
lava-test-case startup-ratio --result "$verdict" --measurement "$ratio" --units ratio
lava-test-case startup-verdict --result "$verdict"
exit 0
