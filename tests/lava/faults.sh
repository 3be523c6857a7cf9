# The lava leg's faults: what goes wrong in a lab, done to the leg's own
# lab (tests/lab/faults.sh) while its jobs run, each checked from LAVA's
# own records. They share the lab and its one server with the leg's jobs,
# so that they cost no lab of their own, and each fault meets the jobs it
# would meet in a lab: the cut worker's jobs, the killed worker's, the
# restarted server's. Sourced by tests/lava/run, after its helpers.
#   cut      teskel-worker-1 cut off from the server for 90 s (or until
#            the server shows it Offline, if that comes later), from when the
#            U-Boot job's glibc table is running: the job ends Complete with
#            every case; the worker shows Offline, then Online; the board
#            takes the next job;
#   power    uboot-04's outlet switched off out of band while the glibc
#            table of the power job (one boot, the board's cases and the
#            glibc table) runs, and left off: the job does not come back
#            Complete with result pass; the cases before the cut are kept;
#   kill     teskel-worker-2's lava-worker KILLed while the faulty job's
#            glibc table runs, and started again 10 s later: the job ends,
#            Complete, within its timeout;
#   lost     the server's answers to teskel-worker-2 lost for 7 s while the
#            qemu job's musl table runs, then those connections reset: the
#            worker sends the same lines again, and LAVA's results hold
#            some cases twice (its log holds each line once); the read-back
#            (lava/read-results) gives each case once;
#   restart  the server's LAVA services stopped and started while the jobs
#            run: every job ends Complete, no case missing;
#   bad      four bad jobs for uboot-05: refused with the reason, or
#            Incomplete with LAVA's reason;
#   queue    once teskel-worker-2's U-Boot boards are free and the cut is
#            over, six one-boot jobs (the board's cases) at once to its
#            three boards: each ends Complete with every case once, none
#            runs twice, and the wall time is at most 1.3 x (jobs / boards
#            x one job's time), or that and one 20 s loop of LAVA's
#            scheduler where it missed a board. Its jobs are also the next
#            jobs of the boards that the power, kill and bad faults hit:
#            each of those boards passes one.
# shellcheck shell=bash

cut_worker=teskel-worker-1
cut_seconds=90
killed_worker=teskel-worker-2
power_board=uboot-04
bad_board=uboot-05
queue_worker=teskel-worker-2
queue_jobs=6
faults=$work/faults
declare -A fault_pids
# LAVA's shipped job, cut down: one boot, the definitions named.
board_job() {  # NAME TAG: the board's cases alone, on a board with that tag
  job "$1" uboot-tftp-arm64.yaml teskel-ptest.cpio.gz "tag=$2" only=teskel-board
}

# usage: fault_jobs: the fault scenarios' jobs, beside the leg's.
fault_jobs() {
  local i
  rm -rf "$faults" && mkdir -p "$faults" || give_up "cannot make $faults"
  # The power job's test gives up 60 s after it starts: a dead board says
  # nothing more, and LAVA waits out the test's timeout.
  job power uboot-tftp-arm64.yaml teskel-ptest.cpio.gz "tag=$power_board" \
    only=teskel-board,teskel-ptest-glibc test-timeout=60
  for i in $(seq "$queue_jobs"); do board_job "queue-$i" "$queue_worker"; done
  # The bad jobs: a device type that the lab lacks, YAML that does not
  # parse, a ramdisk that is not there, a definition's repository that is
  # not there.
  sed 's/^device_type: .*/device_type: teskel-no-such-board/' "$work/job-power.yaml" >"$work/job-bad-type.yaml"
  printf '%s\n' 'device_type: arm64-uboot' 'job_name: [teskel bad YAML' 'actions:' '  - deploy: {to: tftp' \
    >"$work/job-bad-yaml.yaml"
  board_job bad-ramdisk "$bad_board"
  sed -i "s|$images/teskel-ptest.cpio.gz|$images/teskel-no-such-ramdisk.cpio.gz|" "$work/job-bad-ramdisk.yaml"
  job bad-repository uboot-tftp-arm64.yaml teskel-ptest.cpio.gz "tag=$bad_board" only=teskel-board,teskel-ptest-glibc
  sed -i "s|repository: file://$source_dir\$|repository: file://$work/teskel-no-such-repository|" \
    "$work/job-bad-repository.yaml"
  grep -q teskel-no-such-repository "$work/job-bad-repository.yaml" || give_up "cannot write the bad-repository job"
}

# --- reading the server while the faults go on ---------------------------
case_count() {  # JOB SUITE: how many results the server has for that suite
  api_count "jobs/$1/tests/?suite__name=$2&limit=1"
}
# usage: note SCENARIO TEXT: a line of the scenario's story, with the
# seconds since the jobs went in.
note() { echo "+$((SECONDS - faults_t0)) s  $2" >>"$faults/$1.story"; }

# usage: wait_cases SCENARIO JOB SUITE N: until the server holds N results
# of that suite (the board is running it); fails, with a note, when the job
# ends first or after 600 s.
wait_cases() {
  local until=$((SECONDS + 600)) count
  while [ "$SECONDS" -lt "$until" ]; do
    count=$(case_count "$2" "$3")
    [ "${count:-0}" -ge "$4" ] && return 0
    [ "$(api_field "jobs/$2/" state)" = Finished ] && { note "$1" "job $2 ended before $3 had $4 results"; return 1; }
    sleep 1
  done
  note "$1" "job $2 never had $4 results in $3"
  return 1
}

# usage: wait_online WORKER SECONDS: until the server shows the worker
# Online, for at most SECONDS.
wait_online() {
  local until=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$until" ]; do
    lab_worker_online "$1" && return 0
    sleep 1
  done
  return 1
}

# usage: submit_to SCENARIO NAME: submits job-NAME.yaml; prints the id, or
# fails with what lavacli said in the story.
submit_to() {
  local out
  out=$(lavacli_submit "$2")
  [[ "$out" =~ ^[0-9]+$ ]] && { echo "$out $SECONDS" >"$faults/$2.id"; echo "$out"; return 0; }
  note "$1" "$2: refused: $out"
  return 1
}

# --- the scenarios, each run beside the jobs ------------------------------
fault_cut() {
  local id=${job_ids[uboot]} offline='' online='' healed board next
  wait_cases cut "$id" 1_teskel-ptest-glibc 1 || return
  lab_cut "$cut_worker" || { note cut "cannot cut $cut_worker"; return; }
  note cut "cut $cut_worker off from the server, while job $id ran its glibc table ($(case_count "$id" 1_teskel-ptest-glibc) results in)"
  # 90 s, and on until the server shows the worker Offline (its scheduler
  # looks every 20 s for a worker 60 s without a ping), for at most 150 s.
  local until=$((SECONDS + cut_seconds)) longest=$((SECONDS + 150))
  while [ "$SECONDS" -lt "$until" ] || { [ -z "$offline" ] && [ "$SECONDS" -lt "$longest" ]; }; do
    sleep 2
    [ -z "$offline" ] && [ "$(api_field "workers/$cut_worker/" state)" = Offline ] && offline=$SECONDS &&
      note cut "the server shows $cut_worker Offline"
  done
  lab_heal "$cut_worker"
  healed=$SECONDS
  note cut "healed the link"
  wait_online "$cut_worker" 300 && online=$SECONDS &&
    note cut "the server shows $cut_worker Online again, $((online - healed)) s after the heal"
  echo "${offline:-} ${online:-}" >"$faults/cut.states"
  : >"$faults/cut.over"
  board=$(api_field "jobs/$id/" actual_device)
  board_job cut-next "$board"
  wait_finished "$id"
  note cut "job $id ended: $(api_field "jobs/$id/" health)"
  # The board that was cut off takes the next job, sent once the job has
  # ended: one queued before can wait for LAVA's scheduler to see the
  # freed board (up to its 20 s loop).
  next=$(submit_to cut cut-next) && note cut "submitted the next job for $board: job $next"
}

fault_power() {
  local id=${job_ids[power]} outlet
  read -r _ _ _ outlet _ <<<"$(printf '%s\n' "${lab_boards[@]}" | grep "^$power_board ")"
  wait_cases power "$id" 1_teskel-ptest-glibc 10 || return
  lab_outlet "$killed_worker" "$outlet" off || { note power "pduclient could not switch outlet $outlet off"; return; }
  case_count "$id" 1_teskel-ptest-glibc >"$faults/power.at-cut"
  note power "switched $power_board's outlet $outlet off, out of band, at $(cat "$faults/power.at-cut") glibc results of job $id; left off"
}

fault_kill() {
  local id=${job_ids[faulty]}
  wait_cases kill "$id" 1_teskel-ptest-glibc 1 || return
  lab_worker_kill "$killed_worker" 2>>"$faults/kill.story" || return
  note kill "KILLed $killed_worker's lava-worker while job $id ran its glibc table"
  sleep 10
  lab_worker_start "$killed_worker"
  note kill "started $killed_worker's lava-worker again"
  wait_online "$killed_worker" 120 && note kill "the server shows $killed_worker Online" && : >"$faults/kill.back"
}

# The lost answer, then the server's restart: one fault on the server at a
# time.
fault_server() {
  local id=${job_ids[qemu]} lost
  if wait_cases lost "$id" 2_teskel-ptest-musl 1; then
    note lost "the server's answers to $killed_worker lost for 7 s, from when job $id ran its musl table"
    lost=$(lab_lose_answers "$killed_worker" 7)
    read -r dropped reset <<<"$lost"
    echo "$lost" >"$faults/lost.counts"
    note lost "dropped ${dropped:-0} data segments, then reset ${reset:-0} connections"
  fi
  note restart "stopping the server's LAVA services (web and API, scheduler, publisher)"
  lab_server_daemons_down 2>>"$faults/restart.story" || return
  note restart "stopped; starting them again"
  lab_server_daemons_up
  lab_server_answers 2>>"$faults/restart.story" && note restart "the web service answers again" &&
    : >"$faults/restart.back"
}

fault_queue() {
  local i ids=() busy=()
  # The pool's boards free: the kill, power and bad jobs have ended.
  for i in faulty power bad-ramdisk bad-repository; do
    [ -n "${job_ids[$i]:-}" ] && busy+=("${job_ids[$i]}")
  done
  wait_finished "${busy[@]}"
  # And the cut over: a worker that the scheduler marks Offline while the
  # pool's boards free up can leave one of them idle until the scheduler's
  # next event (in one run, 42 s for the queue against 27). The queue
  # measures the scheduler, not that.
  for _ in $(seq 300); do [ -f "$faults/cut.over" ] && break; sleep 1; done
  note queue "$queue_worker's U-Boot boards are free; submitting $queue_jobs jobs at once"
  # A lavacli call for each job, all at once: one call submits one job
  # after another, most of a second each on a loaded server.
  for i in $(seq "$queue_jobs"); do
    submit_to queue "queue-$i" >/dev/null &
  done
  wait
  for i in $(seq "$queue_jobs"); do [ -s "$faults/queue-$i.id" ] && ids+=("$(cut -d' ' -f1 "$faults/queue-$i.id")"); done
  note queue "accepted: jobs ${ids[*]}"
  wait_finished "${ids[@]}"
  note queue "all ended"
}

# usage: faults_start: the bad jobs go in, and each scenario starts beside
# the jobs (submitted just before).
faults_start() {
  local name out
  faults_t0=${submitted_at[qemu]:-$SECONDS}
  # A lavacli call for each: lavacli 2.2 and later stop at the first job
  # that the server refuses, so that a second job in the same call is never
  # sent.
  for name in bad-type bad-yaml; do
    out=$(lavacli_submit "$name")
    echo "$out" >"$faults/$name.out"
    note bad "$name: $(head -c 300 <<<"$out")"
  done
  submit bad-ramdisk bad-repository power
  for name in cut power kill server queue; do
    "fault_$name" &
    fault_pids[$name]=$!
  done
}

# --- the checks, from LAVA's records -------------------------------------
# usage: story SCENARIO: what the scenario did, and when.
story() { [ -f "$faults/$1.story" ] && sed 's/^/    /' "$faults/$1.story"; }

job_reason() {  # NAME: LAVA's reason for the job's end (its lava.job case)
  "$python" - "$work/results-$1.yaml" <<'PY'
import sys, yaml
for row in yaml.safe_load(open(sys.argv[1])) or []:
    if row["suite"] == "lava" and row["name"] == "job":
        meta = row.get("metadata") or {}
        print(meta.get("error_type", ""), meta.get("error_msg", "").strip())
PY
}

raw_doubles() {  # NAME [plain]: the cases of teskel's suites that LAVA returned more than once (plain: those without a measurement)
  awk -v plain="${2:-}" '$1 != "lava" && (plain == "" || NF == 3) { print $1, $2 }' "$work/results-$1.raw" |
    sort | uniq -d
}

# usage: board_next_checks NAME BOARD: the job on BOARD after its fault
# ended Complete with the board's cases pass.
board_next_checks() {
  local name=$1 board=$2 case
  collect "$name" nolog || { bad "$board took no next job ($name)"; return; }
  [ "$job_health" = Complete ] && [ "$(show_field "$name" device)" = "$board" ] &&
    ok "$board took the next job ($name), Complete" ||
    bad "$name: the next job on $board: ${job_health:-unknown} on $(show_field "$name" device)"
  for case in kernel-cmdline pointer-authentication; do
    grep -qE "^[0-9]+_teskel-board $case pass$" "$work/results-$name.txt" ||
      bad "$name: $case: $(grep -E "_teskel-board $case " "$work/results-$name.txt" | cut -d' ' -f3)"
  done
}

taken() {  # NAME: a job that a scenario submitted, for collect
  [ -s "$faults/$1.id" ] && read -r "job_ids[$1]" "submitted_at[$1]" <"$faults/$1.id"
}

faults_checks() {
  local name at_cut kept out reason doubles queued boards board wall ideal idle ratio i definition printed \
    dropped reset passes others plain
  for name in power kill server queue; do wait "${fault_pids[$name]}"; done
  echo "faults:"
  # The read-back itself, on rows as LAVA hands them back: a case twice
  # alike is one case, and a case with two results is a failure showing
  # both.
  printf '%s\n' '- {suite: 1_t, name: a, result: pass}' '- {suite: 1_t, name: a, result: pass}' \
    '- {suite: 1_t, name: b, result: pass}' '- {suite: 1_t, name: b, result: fail}' >"$faults/rows.yaml"
  out=$("$python" "$source_dir/lava/read-results" "$faults/rows.yaml" 2>&1)
  [ "$out" = "$(printf '%s\n' '1_t a pass' '1_t b fail conflicting: pass fail')" ] &&
    ok "lava/read-results: a case twice alike counts once, a case with two results as failed, both shown" ||
    bad "lava/read-results on doubled rows: $(tr '\n' ';' <<<"$out")"

  echo "  power:"; story power
  if collect power nolog; then
    at_cut=$(cat "$faults/power.at-cut" 2>/dev/null)
    reason=$(job_reason power)
    grep -qx 'lava job pass' "$work/results-power.txt" && [ "$job_health" = Complete ] &&
      bad "power: the job came back Complete with result pass after its board's power was cut"
    definition=$(awk '$1 == "lava" && $2 == "1_teskel-ptest-glibc" { print $3 }' "$work/results-power.txt")
    if [ "$job_health" = Incomplete ] || { [ -n "$definition" ] && [ "$definition" != pass ]; }; then
      ok "power: $job_health, the glibc definition ${definition:-not reported}: ${reason:-no reason}"
    else
      bad "power: $job_health, with the glibc definition ${definition:-not reported}, after the power cut"
    fi
    # The cases that ran are kept, each a pass; where the job lists its
    # cases for LAVA, the rest are LAVA's fail, and nothing else is.
    kept=$(suite_cases power teskel-ptest-glibc)
    passes=$(grep -c ' pass$' <<<"$kept")
    others=$(grep -vc ' pass$' <<<"$kept")
    if [ -n "$at_cut" ] && [ "$passes" -ge "$at_cut" ] &&
      [ -z "$(cut -d' ' -f1 <<<"$kept" | comm -23 - "$work/table.txt")" ] &&
      { { [ "$lab_lava_expected" = 0 ] && [ "$others" = 0 ]; } ||
        { [ "$lab_lava_expected" = 1 ] && [ "$((passes + others))" = "$table" ] &&
          ! grep -qv -e ' pass$' -e ' fail$' <<<"$kept"; }; }; then
      ok "power: the $passes glibc cases that ran before the cut are kept, each a pass ($at_cut in at the cut)$(
        [ "$lab_lava_expected" = 0 ] || echo "; the $others that never ran, LAVA's fail")"
    else
      bad "power: the cases before the cut: ${at_cut:-none} in at the cut, $passes pass now, $others other results"
    fi
  fi

  echo "  kill:"; story kill
  [ -f "$faults/kill.back" ] && ok "kill: $killed_worker's lava-worker back Online after its restart" ||
    bad "kill: $killed_worker not back Online after its restart"
  # The faulty job's own checks say how it ended; here: not left Running.
  [ "$(show_field faulty state)" = Finished ] && ok "kill: the faulty job ended ($(show_field faulty health)) within its timeout" ||
    bad "kill: the faulty job is left $(show_field faulty state)"

  echo "  lost:"; story lost
  read -r dropped reset <"$faults/lost.counts" 2>/dev/null
  doubles=$(raw_doubles qemu)
  plain=$(raw_doubles qemu plain)
  if [ "${reset:-0}" -eq 0 ]; then
    bad "lost: the fault did not show: ${dropped:-0} segments dropped, no connection reset"
  elif [ "$lab_lava_resent_cases" = again ] && [ -n "$doubles" ]; then
    ok "lost: LAVA's results hold $(grep -c . <<<"$doubles") of the qemu job's cases twice, as the worker sent their lines again; the read-back counts each once"
  elif [ "$lab_lava_resent_cases" = again ]; then
    bad "lost: ${dropped:-0} segments dropped, $reset connections reset, and no case twice: LAVA $lab_lava_version makes resent cases again, so the worker sent nothing again"
  elif [ -z "$plain" ]; then
    ok "lost: ${dropped:-0} segments dropped, $reset connections reset, and LAVA $lab_lava_version holds no case without a measurement twice$(
      [ -z "$doubles" ] || echo " ($(grep -c . <<<"$doubles") measured cases twice, which the read-back counts once)")"
  else
    bad "lost: LAVA $lab_lava_version holds $(grep -c . <<<"$plain") of the qemu job's cases without a measurement twice: $(head -n 3 <<<"$plain" | tr '\n' ' ')"
  fi
  # The log holds each line once: each case's result line once for each
  # C library's table.
  "$python" "$lava_here/render.py" target "$work/log-qemu.yaml" | grep -E '^(PASS|FAIL|SKIP): ' \
    >"$faults/lost.log-results"
  sort "$faults/lost.log-results" | uniq -c | awk '$1 != 2' >"$faults/lost.log-odd"
  printed=$(grep -c . "$faults/lost.log-results")
  [ "$printed" = "$((2 * table))" ] && [ ! -s "$faults/lost.log-odd" ] &&
    ok "lost: the qemu job's log holds each of its $printed result lines once" ||
    bad "lost: the qemu job's log holds $printed result lines for $((2 * table)) results: $(head -n 3 "$faults/lost.log-odd" | tr '\n' ' ')"

  echo "  restart:"; story restart
  [ -f "$faults/restart.back" ] && ok "restart: the server's services came back; the jobs that ran through it are checked above" ||
    bad "restart: the server's services did not come back"

  echo "  bad:"; story bad
  # Each refusal names its own job's file and its own fault.
  for name in "bad-type:Device type 'teskel-no-such-board' is unavailable" \
    "bad-yaml:Problem with submitted job data: Loading job submission failed"; do
    out=$(cat "$faults/${name%%:*}.out" 2>/dev/null)
    [[ "$out" == "Unable to submit $work/job-${name%%:*}.yaml: "*"${name#*:}"* ]] &&
      ok "bad: ${name%%:*} refused at submission: ${name#*:}" ||
      bad "bad: ${name%%:*} not refused for its own fault (${name#*:}): $out"
  done
  for name in bad-ramdisk bad-repository; do
    collect "$name" nolog || continue
    reason=$(job_reason "$name")
    [ "$job_health" = Incomplete ] && [ -n "$reason" ] && ok "bad: $name Incomplete: $reason" ||
      bad "bad: $name ended ${job_health:-unknown}, reason: ${reason:-none}"
  done

  echo "  queue:"; story queue
  queued=0 boards=
  for i in $(seq "$queue_jobs"); do
    [ -s "$faults/queue-$i.id" ] || continue
    taken "queue-$i"
    collect "queue-$i" nolog || continue
    board=$(show_field "queue-$i" device)
    boards+="$board "
    if [ "$job_health" = Complete ] && grep -qx 'lava job pass' "$work/results-queue-$i.txt" &&
      [ "$(awk '$1 ~ /_teskel-board$/' "$work/results-queue-$i.raw" | sort | uniq -c | awk '$1 == 1' | grep -c . )" = 2 ] &&
      [ "$(awk '$1 == "lava" && $2 == "pdu-reboot"' "$work/results-queue-$i.raw" | grep -c .)" = 1 ]; then
      queued=$((queued + 1))
    else
      bad "queue: job ${job_ids[queue-$i]} on $board: $job_health, $(grep -c _teskel-board "$work/results-queue-$i.raw") board results, $(grep -c '^lava pdu-reboot' "$work/results-queue-$i.raw") boots"
    fi
    echo "$board $(epoch "queue-$i" submit_time) $(epoch "queue-$i" start_time) $(epoch "queue-$i" end_time)" \
      >>"$faults/queue.times"
  done
  [ "$queued" = "$queue_jobs" ] && ok "queue: all $queue_jobs jobs Complete, each with its board's cases once, each booted once" ||
    bad "queue: $queued of $queue_jobs jobs Complete with their cases once"
  # Each board of the pool took a job from the queue: the boards that the
  # power, kill and bad faults hit among them.
  for board in $(lab_worker_boards "$queue_worker" | cut -d' ' -f1); do
    [[ " $boards" == *" $board "* ]] && ok "queue: $board took a job and passed it" ||
      bad "queue: $board took no job from the queue"
  done
  # The wall time, from the first submission to the last end, against the
  # jobs shared out over the boards at one job's mean time; and the
  # seconds that a board of the pool sat idle while a job of the queue
  # waited. LAVA 2023.01's scheduler can miss a board that frees at the
  # same moment as others (it hears of the board before the board's new
  # state is committed) and leaves it idle until its next event or its
  # 20 s loop: the leg fails beyond 1.3 x plus that one loop.
  boards=$(lab_worker_boards "$queue_worker" | grep -c .)
  read -r wall ideal idle <<<"$(sort -k3n "$faults/queue.times" 2>/dev/null | awk -v j="$queue_jobs" -v b="$boards" '
    { board[NR] = $1; submit[NR] = $2; start[NR] = $3; end[NR] = $4; run += $4 - $3
      if (!first || $2 < first) first = $2; if ($4 > last) last = $4 }
    END {
      if (NR != j) exit
      # Each end on a board after which that board stood while a later
      # job had not yet started.
      for (i = 1; i <= NR; i++) {
        next_on_board = 0; next_start = 0
        for (k = 1; k <= NR; k++) {
          if (board[k] == board[i] && start[k] >= end[i] && (!next_on_board || start[k] < next_on_board)) next_on_board = start[k]
          if (start[k] > end[i] && (!next_start || start[k] < next_start)) next_start = start[k]
        }
        if (next_start) idle += (next_on_board && next_on_board < next_start ? next_on_board : next_start) - end[i]
      }
      printf "%d %.1f %d", last - first, j / b * run / NR, idle }')"
  ratio=$(awk -v w="${wall:-0}" -v i="${ideal:-0}" 'BEGIN { if (i) printf "%.2f", w / i }')
  if [ -z "$ratio" ]; then
    bad "queue: cannot time the queue (see $faults/queue.times)"
  elif awk -v w="$wall" -v i="$ideal" 'BEGIN { exit !(w <= 1.3 * i) }'; then
    ok "queue: $queue_jobs jobs on $boards boards in $wall s, against $queue_jobs/$boards x one job's time = $ideal s: ${ratio}x (at most 1.3)"
  elif awk -v w="$wall" -v i="$ideal" 'BEGIN { exit !(w <= 1.3 * i + 20) }'; then
    ok "queue: $queue_jobs jobs on $boards boards in $wall s, against $ideal s: ${ratio}x, above 1.3: LAVA's scheduler left boards idle $idle s while jobs waited (within its 20 s loop)"
  else
    bad "queue: $queue_jobs jobs on $boards boards took $wall s, against $ideal s: ${ratio}x; boards idle $idle s while jobs waited"
  fi
}

# usage: faults_cut_checks: the cut, whose job ends last; then nothing is
# left on the server.
faults_cut_checks() {
  local offline online state
  wait "${fault_pids[cut]}"
  echo "  cut:"; story cut
  read -r offline online <"$faults/cut.states" 2>/dev/null
  [ -n "${offline:-}" ] && ok "cut: the server showed $cut_worker Offline during the ${cut_seconds} s cut" ||
    bad "cut: $cut_worker never showed Offline during the ${cut_seconds} s cut (see $faults/cut.story)"
  [ -n "${online:-}" ] && ok "cut: $cut_worker Online again after the heal" ||
    bad "cut: $cut_worker not Online within 300 s of the heal"
  # The job itself: the uboot job's checks (Complete, every case pass,
  # each once, both tables).
  taken cut-next
  board_next_checks cut-next "$(show_field uboot device)"

  # Nothing is left Running, or waiting for a board.
  for state in Running Submitted Scheduled Scheduling; do
    [ "$(api_count "jobs/?state=$state&limit=1")" = 0 ] ||
      bad "a job is left $state on the server"
  done
}
