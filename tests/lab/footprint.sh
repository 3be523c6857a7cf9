# What a lab leg must leave on the machine as it found it, taken before the
# leg and after it:
#   each file under /etc, /srv, /var/lib and /var/log: its type, mode,
#   owner, size, modification time and link target (a folder's type, mode
#   and owner alone: its entries say the rest). Apt's and dpkg's own state
#   and logs are left out: a package install is packages.sh's, before any
#   leg starts.
#   the machine's services: where systemd runs the machine, each unit's
#   state; otherwise its daemons, the processes that init adopted (the
#   suite's own, which carry TESKEL_LEG_CPUS from tests/suite/run-leg, and
#   those in another root or network namespace, left out).
# Whatever changes there while the leg runs counts, the machine's own
# daemons' writes among it: the leg names each path.
# shellcheck shell=bash

lab_footprint_folders=(/etc /srv /var/lib /var/log)

# usage: lab_footprint FILE: the machine's state, one thing a line.
lab_footprint() {
  {
    find "${lab_footprint_folders[@]}" -xdev \
      \( -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log/apt -o -path /var/log/dpkg.log \
      -o -path /var/log/alternatives.log \) -prune -o \
      \( -type d -printf 'file %p\t%y %m %u %g\n' \) -o -printf 'file %p\t%y %m %u %g %s %T@ %l\n' 2>/dev/null
    if [ -d /run/systemd/system ]; then
      systemctl list-units --all --plain --no-legend --no-pager 2>/dev/null |
        awk '{ printf "service %s\t%s %s\n", $1, $3, $4 }'
    else
      lab_footprint_daemons
    fi
  } | LC_ALL=C sort >"$1"
}

lab_footprint_daemons() {  # "daemon PID\tCOMMAND LINE" for each daemon of the machine's
  local proc pid ppid net line
  net=$(stat -L -c %i /proc/1/ns/net 2>/dev/null)
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    ppid=$(awk '/^PPid:/ { print $2 }' "$proc/status" 2>/dev/null)
    [ "$ppid" = 1 ] && [ "$(stat -L -c %i "$proc/ns/net" 2>/dev/null)" = "$net" ] && [ "$proc/root" -ef / ] ||
      continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -q '^TESKEL_LEG_CPUS=' && continue
    line=$(tr "\0" " " <"$proc/cmdline" 2>/dev/null)
    [ -n "$line" ] && printf "daemon %s\t%s\n" "$pid" "${line% }"
  done
}

# usage: lab_footprint_changes BEFORE AFTER: what differs, one a line:
# "added PATH", "changed PATH", "removed PATH"; "service UNIT: BEFORE ->
# AFTER"; "started PID COMMAND", "stopped PID COMMAND".
lab_footprint_changes() {
  awk -F'\t' '
    NR == FNR { before[$1] = $2; next }
    { after[$1] = $2 }
    END {
      for (key in after) {
        split(key, k, " "); what = substr(key, length(k[1]) + 2)
        if (!(key in before)) print (k[1] == "file" ? "added " what : k[1] == "service" ? "service " what ": none -> " after[key] : "started " what " " after[key])
        else if (before[key] != after[key]) print (k[1] == "file" ? "changed " what : k[1] == "service" ? "service " what ": " before[key] " -> " after[key] : "changed " what)
      }
      for (key in before)
        if (!(key in after)) {
          split(key, k, " "); what = substr(key, length(k[1]) + 2)
          print (k[1] == "file" ? "removed " what : k[1] == "service" ? "service " what ": " before[key] " -> gone" : "stopped " what " " before[key])
        }
    }' "$1" "$2" | LC_ALL=C sort
}

# usage: lab_footprint_checks WORK: the machine holds what WORK/footprint.before
# says (a leg's ok and bad, from tests/shared/leg.sh), its changes in
# WORK/footprint.changes.
lab_footprint_checks() {
  local work=$1 changes files services enabling count
  lab_footprint "$work/footprint.after"
  lab_footprint_changes "$work/footprint.before" "$work/footprint.after" >"$work/footprint.changes"
  enabling='^(added|removed|changed) /etc/(systemd/system/.*\.(wants|requires)/|rc[0-6S]\.d/|runlevels/)'
  files=$(grep -E '^(added|changed|removed) ' "$work/footprint.changes")
  services=$(grep -E "^(service|started|stopped) |$enabling" "$work/footprint.changes")
  count=$(grep -c '^file ' "$work/footprint.after")
  [ -z "$files" ] && ok "the machine's files as the leg found them: none of $count under ${lab_footprint_folders[*]} added, changed or removed" ||
    bad "the leg changed the machine's files ($(grep -c . <<<"$files"), in $work/footprint.changes): $(head -n 8 <<<"$files" | paste -sd';')"
  [ -z "$services" ] &&
    ok "the machine's services as the leg found them: none stopped, started, enabled or disabled ($(grep -cE '^(service|daemon) ' "$work/footprint.after") $([ -d /run/systemd/system ] && echo units || echo daemons))" ||
    bad "the leg changed the machine's services: $(head -n 8 <<<"$services" | paste -sd';')"
}
