# The namespace that a lab brought up by hand lives in. A lab leg runs in
# the suite's user namespace already; by hand, tests/lab/up starts one of
# the same kind (tests/shared/userns.sh: root inside, a process table and
# mounts of its own), with a network namespace of its own that the lab's
# hosts are made from (ip netns), whose first process only waits, its pid in
# STATE/session.pid. up, in, lavacli and down run in it (nsenter), and
# down ends it, and with it every process of the lab.
# shellcheck shell=bash disable=SC2154 # lab_here and lab_state are the sourcing script's

# usage: lab_session STATE SCRIPT ARGS...: SCRIPT ARGS run again in the
# lab's session (started first where lab_session_start=1); returns at once
# where the caller is in a user namespace already, and fails, saying so,
# where there is no session to enter.
lab_session() {
  local state=$1 pid source_dir
  shift
  userns_initial || return 0
  source_dir=$(cd "$lab_here/../.." && pwd)
  pid=$(cat "$state/session.pid" 2>/dev/null)
  if ! lab_session_alive "$pid"; then
    [ "${lab_session_start:-}" = 1 ] || { echo "no lab is up in $state (tests/lab/up)" >&2; return 1; }
    pid=$(lab_session_start "$source_dir" "$state") || return 1
  fi
  TESKEL_LAB_SESSION=${1##*/} exec nsenter --target "$pid" --user --mount --net --pid --wd="$PWD" -- \
    env HOME="$source_dir/build/home" TMPDIR=/tmp PATH="/usr/local/sbin:/usr/sbin:/sbin:$PATH" bash "$@"
}

lab_session_alive() {  # PID: whether it is a lab session's holder
  [ -n "$1" ] && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -q 'teskel-lab-session'
}

# usage: lab_session_start SOURCE_DIR STATE: starts the holder, in a
# session of its own, as scripts/test starts its run (userns_ready first);
# prints its pid.
lab_session_start() {
  local source_dir=$1 state=$2 pid
  mkdir -p "$state" || return 1
  userns_ready "$source_dir" || { echo "the lab's user namespace $userns_why" >&2; return 1; }
  # shellcheck disable=SC2016 # expanded by the holder
  (cd / && exec setsid bash -c '. "$0/tests/shared/userns.sh" && userns_suite "$0" unshare --net bash -c '\''trap "exit 0" TERM
    while :; do sleep 86400 & wait $!; done'\'' teskel-lab-session "$1"' "$source_dir" "$state" \
    </dev/null >/dev/null 2>&1 &)
  # The holder is the one in a process table of its own.
  for _ in $(seq 100); do
    for pid in $(pgrep -f "teskel-lab-session $state\$"); do
      [ "$(readlink "/proc/$pid/ns/pid")" != "$(readlink /proc/self/ns/pid)" ] || continue
      echo "$pid" >"$state/session.pid" && echo "$pid" && return 0
    done
    sleep 0.05
  done
  echo "the lab's user namespace did not come up" >&2
  return 1
}

# usage: lab_session_end: in the session, by tests/lab/down as the caller
# ran it: the holder ends, and the session with it.
lab_session_end() {
  [ "${TESKEL_LAB_SESSION:-}" = down ] || return 0
  rm -f "$lab_state/session.pid"
  kill -TERM 1
}
