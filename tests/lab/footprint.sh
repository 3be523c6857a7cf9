# What a lab leg must leave on the machine as it found it:
#   its files under /etc, /srv, /var/lib and /var/log. The leg runs in a
#   mount namespace of its own in which each of those folders is an
#   overlay whose writes go to WORK/footprint/upper/FOLDER
#   (lab_footprint_guard): whatever the leg or anything it starts on the
#   machine writes there lands in the overlay, never on the machine, and
#   is the leg's footprint, one path at a time. The machine's own daemons
#   write to the machine as ever, and are not the leg's.
#   its services: where systemd runs the machine, each unit's state;
#   otherwise the daemons that the leg started on the machine: processes
#   that init adopted and that carry the leg's own TESKEL_FOOTPRINT_GUARD
#   (everything the leg starts inherits it), in the machine's root and
#   network namespace (a lab host's are the lab's, and go with it). A
#   daemon of the machine's own, started or ended while the leg ran, is
#   not the leg's. Taken before the leg and after it.
# Apt's and dpkg's own state and logs are no footprint: a package install
# is scripts/packages.sh's, before any leg starts.
# shellcheck shell=bash

lab_footprint_folders=(/etc /srv /var/lib /var/log)

# usage: lab_footprint_guard WORK SCRIPT ARGS...: runs SCRIPT again in a
# mount namespace of its own (its mounts go nowhere else: slave
# propagation) and returns there once the folders are overlays. Call it
# early: what ran before it runs twice.
lab_footprint_guard() {
  local work=$1 dir folder lower mount submounts
  shift
  if [ "${TESKEL_FOOTPRINT_GUARD:-}" != "$work/footprint" ]; then
    TESKEL_FOOTPRINT_GUARD=$work/footprint exec unshare --mount --propagation slave -- bash "$@"
  fi
  # The overlays' own folders on a tmpfs of the leg's: no overlay may keep
  # its writes inside the folder it covers (a source tree under /srv).
  dir=$work/footprint
  rm -rf "$dir" && mkdir -p "$dir" && mount -t tmpfs -o mode=700 lab-footprint "$dir" || return 1
  # The lab's network namespaces are named in a /run/netns of the leg's
  # own, so that two lab legs may name theirs alike.
  mkdir -p /run/netns && mount -t tmpfs -o mode=755 lab-netns /run/netns || return 1
  for folder in "${lab_footprint_folders[@]}"; do
    [ -d "$folder" ] || continue
    # What is mounted below the folder (a bind-mounted resolv.conf, say),
    # and the source tree where it is below it, stay the machine's own,
    # mounted again over the overlay.
    mapfile -t submounts < <(awk -v f="$folder/" 'index($5, f) == 1 { print $5 }' /proc/self/mountinfo
      case $lab_source_dir/ in "$folder"/*) echo "$lab_source_dir" ;; esac)
    lower=$dir/lower$folder
    mkdir -p "$lower" "$dir/upper$folder" "$dir/work$folder" &&
      mount --rbind "$folder" "$lower" &&
      mount -t overlay lab-footprint -o "lowerdir=$lower,upperdir=$dir/upper$folder,workdir=$dir/work$folder" \
        "$folder" || { echo "cannot put an overlay on $folder" >&2; return 1; }
    for mount in "${submounts[@]}"; do
      mount --rbind "$lower${mount#"$folder"}" "$mount" 2>/dev/null
    done
  done
  lab_footprint_services "$dir/services.before"
}

# usage: lab_footprint_files: what the leg wrote under the folders, one a
# line: "added PATH", "changed PATH", "removed PATH".
lab_footprint_files() {
  local dir=$TESKEL_FOOTPRINT_GUARD folder entry path
  for folder in "${lab_footprint_folders[@]}"; do
    [ -d "$dir/upper$folder" ] || continue
    while read -r entry; do
      path=$folder${entry#"$dir/upper$folder"}
      case $path in /var/lib/apt | /var/lib/apt/* | /var/lib/dpkg | /var/lib/dpkg/* | /var/log/apt | /var/log/apt/* | \
        /var/log/dpkg.log | /var/log/alternatives.log) continue ;; esac
      if [ -c "$entry" ] && [ "$(stat -c %t:%T "$entry")" = 0:0 ]; then
        echo "removed $path"
      elif [ -d "$entry" ] && [ ! -L "$entry" ]; then
        # A folder is there as the parent of what changed in it, unless it is new.
        [ -e "$dir/lower$path" ] || echo "added $path/"
      elif [ -e "$dir/lower$path" ] || [ -L "$dir/lower$path" ]; then
        echo "changed $path"
      else
        echo "added $path"
      fi
    done < <(find "$dir/upper$folder" -mindepth 1)
  done | LC_ALL=C sort
}

# usage: lab_footprint_services FILE: the machine's services, one a line.
lab_footprint_services() {
  if [ -d /run/systemd/system ]; then
    systemctl list-units --all --plain --no-legend --no-pager 2>/dev/null | awk '{ print "unit", $1, $3, $4 }'
  else
    lab_footprint_daemons
  fi | LC_ALL=C sort >"$1"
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
  local dir=$TESKEL_FOOTPRINT_GUARD files services enabling
  lab_footprint_files >"$dir.files"
  lab_footprint_services "$dir/services.after"
  # Before and after: what went, then what came.
  { comm -23 "$dir/services.before" "$dir/services.after" | sed 's/^/was: /'
    comm -13 "$dir/services.before" "$dir/services.after" | sed 's/^/now: /'; } >"$dir.services"
  enabling='^(added|removed|changed) /etc/(systemd/system/.*\.(wants|requires)/|rc[0-6S]\.d/|runlevels/)'
  files=$(cat "$dir.files")
  services=$({ cat "$dir.services"; grep -E "$enabling" "$dir.files"; })
  [ -z "$files" ] && ok "the machine's files as the leg found them: nothing under ${lab_footprint_folders[*]} added, changed or removed" ||
    bad "the leg wrote to the machine's files ($(grep -c . <<<"$files"), in $dir.files): $(head -n 8 <<<"$files" | paste -sd';')"
  [ -z "$services" ] &&
    ok "the machine's services as the leg found them: none stopped, started, enabled or disabled ($(grep -c . "$dir/services.after") $([ -d /run/systemd/system ] && echo "units" || echo "daemons of the leg's"), after it)" ||
    bad "the leg changed the machine's services: $(head -n 8 <<<"$services" | paste -sd';')"
}
