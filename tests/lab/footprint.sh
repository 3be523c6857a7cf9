# What a lab leg must leave on the machine as it found it:
#   its files under /etc, /srv, /var/lib and /var/log. The leg runs as root
#   of the suite's user namespace, whose ids own none of the machine's
#   files: the kernel refuses the leg, and anything it starts, a write to
#   them. The check shows it: each of those folders refuses the leg a new
#   file.
#   its services: the daemons that the leg started: processes that the
#   run's init adopted and that carry the leg's own TESKEL_FOOTPRINT_GUARD
#   (everything the leg starts inherits it), in the run's root and network
#   namespace (a lab host's are the lab's, and go with it). A daemon of the
#   machine's own, started or ended while the leg ran, is none of the
#   leg's: the run's process table does not even show it. Taken before the
#   leg and after it.
# shellcheck shell=bash

lab_footprint_folders=(/etc /srv /var/lib /var/log)

# usage: lab_footprint_guard WORK SCRIPT ARGS...: runs SCRIPT again in a
# mount namespace of its own (its mounts go nowhere else: slave
# propagation) and a network namespace of its own, which the suite's user
# namespace owns (ip netns makes the lab's hosts from there), and returns
# there once it has taken the services. Call it early: what ran before it
# runs twice.
lab_footprint_guard() {
  local work=$1 dir
  shift
  if [ "${TESKEL_FOOTPRINT_GUARD:-}" != "$work/footprint" ]; then
    TESKEL_FOOTPRINT_GUARD=$work/footprint exec unshare --mount --propagation slave --net -- bash "$@"
  fi
  ip link set lo up || return 1
  dir=$work/footprint
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  # The lab's network namespaces are named in a /run/netns of the leg's
  # own, so that two lab legs may name theirs alike.
  mkdir -p /run/netns && mount -t tmpfs -o mode=755 lab-netns /run/netns || return 1
  lab_footprint_services "$dir/services.before"
}

# usage: lab_footprint_files: each folder that did not refuse the leg a
# new file, one a line ("writable FOLDER"); a file that it could make is
# removed at once.
lab_footprint_files() {
  local folder probe
  for folder in "${lab_footprint_folders[@]}"; do
    [ -d "$folder" ] || continue
    probe=$folder/.teskel-footprint-$$
    if [ -w "$folder" ] || { : >"$probe"; } 2>/dev/null; then
      rm -f "$probe"
      echo "writable $folder"
    fi
  done
}

# usage: lab_footprint_services FILE: the machine's services, one a line.
lab_footprint_services() {
  lab_footprint_daemons | LC_ALL=C sort >"$1"
}

lab_footprint_daemons() {  # "daemon PID COMMAND LINE" for each daemon the leg started
  local proc pid ppid net line
  # The machine's own network namespace: the leg's.
  net=$(stat -L -c %i /proc/self/ns/net 2>/dev/null)
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    ppid=$(awk '/^PPid:/ { print $2 }' "$proc/status" 2>/dev/null)
    [ "$ppid" = 1 ] && [ "$(stat -L -c %i "$proc/ns/net" 2>/dev/null)" = "$net" ] && [ "$proc/root" -ef / ] ||
      continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF "TESKEL_FOOTPRINT_GUARD=$TESKEL_FOOTPRINT_GUARD" ||
      continue
    line=$(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)
    [ -n "$line" ] && echo "daemon $pid ${line:0:160}"
  done
}

# usage: lab_footprint_checks: the leg's footprint, after the lab is down
# (a leg's ok and bad, from tests/shared/leg.sh); the lists in
# WORK/footprint.files and WORK/footprint.services.
lab_footprint_checks() {
  local dir=$TESKEL_FOOTPRINT_GUARD files services
  lab_footprint_services "$dir/services.after"
  # Before and after: what went, then what came.
  { comm -23 "$dir/services.before" "$dir/services.after" | sed 's/^/was: /'
    comm -13 "$dir/services.before" "$dir/services.after" | sed 's/^/now: /'; } >"$dir.services"
  files=$(lab_footprint_files | tee "$dir.files")
  services=$(cat "$dir.services")
  [ -z "$files" ] &&
    ok "the machine's files: ${lab_footprint_folders[*]} refused the leg a write (it runs as uid $(awk '$1 == 0 { print $2 }' /proc/self/uid_map) of the machine's)" ||
    bad "the leg could write to the machine's files: $(paste -sd';' <<<"$files")"
  [ -z "$services" ] &&
    ok "the machine's services as the leg found them: no daemon of the leg's left ($(grep -c . "$dir/services.after") after it)" ||
    bad "the leg changed the machine's services: $(head -n 8 <<<"$services" | paste -sd';')"
}
