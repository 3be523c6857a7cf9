# The lab's layout and its hosts. Each host is a network namespace of its
# own, with a mount namespace and a root of its own: the lab's Debian root
# (tests/lab/root.sh) under an overlay whose writes go to
# STATE/hosts/HOST/upper, made afresh on each start (tests/lab/host-root).
# Every program of a host runs there, so nothing of the lab is installed
# on the machine or writes to its files. The management network is a
# bridge in the lab's switch namespace, which also stands for a
# contributor's desk on that network (lavacli and a browser reach the
# server from there). Nothing of the lab is in the machine's own network
# namespace.
#   teskel-lab       the switch: bridge lab0, 192.168.252.1 (the desk)
#   teskel-server    192.168.252.2: PostgreSQL (its own loopback), LAVA's
#                    web and API service :8000, publisher :8001 and its
#                    event socket :5500, the scheduler
#   teskel-worker-N  192.168.252.1N: lava-worker, ser2net (a telnet port a
#                    board), pdudaemon :16421 (an outlet a board); and the
#                    boards' own network, bridge boards0 at 192.168.10N.1,
#                    with dnsmasq (DHCP alone) and tftpd-hpa on it
# Sourced by tests/lab/up and tests/lab/down, and by the legs that read the
# lab (tests/lava/run) or wire boards of their own with its parts
# (tests/labgrid/run, which sets its own layout after sourcing).
# shellcheck shell=bash

. "$lab_here/root.sh"
. "$lab_here/../shared/userns.sh"
# The lab's release: the caller's lab_release, else the one the lab in
# STATE was brought up on (STATE/release), else the first of root.sh's.
lab_release_set "${lab_release:-$(cat "${lab_state:-/nonexistent}/release" 2>/dev/null || echo "${lab_releases[0]}")}" ||
  return 1
lab_source_dir=$(cd "$lab_here/../.." && pwd)
lab_debian_root=$(lab_root_dir "$lab_source_dir")
lab_switch=teskel-lab
lab_server=teskel-server
lab_desk_address=192.168.252.1
lab_server_address=192.168.252.2
# Each worker host: NAME MANAGEMENT-ADDRESS BOARD-NETWORK (its first three
# bytes; the worker is .1 on it, its boards .101 and up).
lab_workers=(
  "teskel-worker-1 192.168.252.11 192.168.101"
  "teskel-worker-2 192.168.252.12 192.168.102"
)
# Each board: NAME WORKER DEVICE-TYPE OUTLET CONSOLE-PORT MAC ADDRESS. The
# emulated qemu boards are LAVA's own QEMU and have no outlet, console or
# MAC of the lab's. U-Boot 2023.01's virtio-net repeats the MAC's first byte
# six times, so each board's MAC is its first byte six times over, and no
# two boards share one.
lab_boards=(
  "qemu-01 teskel-worker-1 qemu - - - -"
  "uboot-01 teskel-worker-1 arm64-uboot 1 2001 02:02:02:02:02:02 192.168.101.101"
  "uboot-02 teskel-worker-1 arm64-uboot 2 2002 06:06:06:06:06:06 192.168.101.102"
  "qemu-02 teskel-worker-2 qemu - - - -"
  "uboot-03 teskel-worker-2 arm64-uboot 1 2001 0a:0a:0a:0a:0a:0a 192.168.102.101"
  "uboot-04 teskel-worker-2 arm64-uboot 2 2002 0e:0e:0e:0e:0e:0e 192.168.102.102"
  "uboot-05 teskel-worker-2 arm64-uboot 3 2003 12:12:12:12:12:12 192.168.102.103"
)
# The boards' console sockets and pid files: a short path, as a socket's is
# at most 107 bytes. Each host sees it, the source tree and STATE at their
# own paths.
lab_run=/run/teskel-lab$lab_release_tag
# The root's own PATH, whatever the caller's is.
lab_env=(env PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8)

# usage: lab_why_not: why no lab can be brought up here, and how a machine
# gets what is missing; fails where it says something. The lab's hosts are
# network and mount namespaces, made as root of the suite's user namespace,
# and the U-Boot boards' NICs are taps.
lab_why_not() {
  userns_root_why && userns_tun_why
}

lab_namespaces() {  # every namespace of the lab, one a line
  local entry
  for entry in "$lab_switch" "$lab_server" "${lab_workers[@]}"; do
    [ -z "$entry" ] || echo "${entry%% *}"
  done
}

lab_worker_boards() {  # WORKER: the rows of its U-Boot boards, one a line
  local entry host type
  for entry in "${lab_boards[@]}"; do
    read -r _ host type _ <<<"$entry"
    [ "$host" = "$1" ] && [ "$type" = arm64-uboot ] && echo "$entry"
  done
}

# usage: lab_holder NAMESPACE: the pid of the process that holds that
# host's root (tests/lab/host-root), once it is in the host's network
# namespace still; fails otherwise.
lab_holder() {
  local pid
  pid=$(cat "$lab_state/hosts/$1/holder.pid" 2>/dev/null) && [ -n "$pid" ] &&
    [ "$(stat -L -c %i "/proc/$pid/ns/net" 2>/dev/null)" = "$(stat -L -c %i "/run/netns/$1" 2>/dev/null)" ] &&
    echo "$pid"
}

# usage: lab_enter NAMESPACE: sets lab_entering to the command that runs a
# command on that host, in its root, from its /. It takes the holder's root
# and folder as its own (nsenter --root --wd): entering the host's mount
# namespace alone puts a process at the namespace's first root, which is
# the machine's own / wherever the lab itself runs in a chroot.
lab_enter() {
  local pid
  pid=$(lab_holder "$1") || { echo "the lab has no host $1" >&2; return 1; }
  lab_entering=(nsenter --target "$pid" --net --mount --root --wd -- "${lab_env[@]}")
}

lab_in() {  # NAMESPACE CMD...: CMD on that host, in its root, from its /
  local lab_entering
  lab_enter "$1" || return 1
  shift
  "${lab_entering[@]}" "$@"
}

lab_host_root() {  # NAMESPACE: that host's root, as the machine reaches it
  local pid
  pid=$(lab_holder "$1") || { echo "the lab has no host $1" >&2; return 1; }
  echo "/proc/$pid/root"
}

# usage: lab_host_add NAMESPACE [SEED]: a host, with its loopback up and its
# root, whose overlay starts empty or, given SEED, as a copy of that folder
# (an overlay's upper folder that an earlier host kept).
lab_host_add() {
  local ns=$1 seed=${2:-} dir=$lab_state/hosts/$1 pid
  [ -f "$lab_debian_root.made" ] ||
    { echo "no lab root at $lab_debian_root (bash tests/suite/prepare lab-root-$lab_release makes it)" >&2; return 1; }
  ip netns add "$ns" && ip -n "$ns" link set lo up || return 1
  rm -rf "$dir" && mkdir -p "$dir/work" "$dir/root" || return 1
  if [ -n "$seed" ]; then cp -a "$seed" "$dir/upper"; else mkdir "$dir/upper"; fi || return 1
  # The host's git reads this checkout (a LAVA job's test definition),
  # which the machine's ids own, not the lab's.
  mkdir -p "$dir/upper/etc" && printf '[safe]\n\tdirectory = %s\n\tdirectory = %s/.git\n' "$lab_source_dir" \
    "$lab_source_dir" >"$dir/upper/etc/gitconfig" || return 1
  (cd / && exec setsid ip netns exec "$ns" unshare --mount --propagation private "$lab_here/host-root" \
    "$lab_debian_root" "$dir" "$lab_source_dir" "$lab_state" "$lab_run" </dev/null >"$dir/host-root.out" 2>&1) &
  pid=$!
  echo "$pid" >"$dir/holder.pid"
  for _ in $(seq 100); do
    [ -e "$dir/ready" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$ns's root did not come up: $(tail -n 2 "$dir/host-root.out")" >&2
  return 1
}

# usage: lab_hosts_up: the namespaces, the management network and each
# host's address on it, and each host's loopback.
lab_hosts_up() {
  local ns i=0 entry name address
  for ns in $(lab_namespaces); do
    # The server's seed, where the lab's server has one (server.sh's).
    if [ "$ns" = "$lab_server" ] && type -t lab_server_seed >/dev/null; then
      lab_host_add "$ns" "$(lab_server_seed)"
    else
      lab_host_add "$ns"
    fi || return 1
  done
  # The connections between the server and its workers retry at least
  # every 10 s, from both ends: when a cut link heals, a worker's pending
  # log posts and pings, and the server's answers to them, go through
  # within seconds, not after the kernel's backoff of up to 120 s. (The
  # setting is the kernel's since Linux 6.15; without it the worker comes
  # back later, and nothing is lost.)
  for entry in "$lab_server" "${lab_workers[@]}"; do
    [ ! -e /proc/sys/net/ipv4/tcp_rto_max_ms ] ||
      ip netns exec "${entry%% *}" sysctl -qw net.ipv4.tcp_rto_max_ms=10000 || return 1
  done
  ip -n "$lab_switch" link add lab0 type bridge forward_delay 0 &&
    ip -n "$lab_switch" addr add "$lab_desk_address/24" dev lab0 &&
    ip -n "$lab_switch" link set lab0 up || return 1
  for entry in "$lab_server $lab_server_address" "${lab_workers[@]}"; do
    read -r name address _ <<<"$entry"
    # One cable a host: its end in the switch is a port of lab0.
    ip -n "$lab_switch" link add "port$i" type veth peer name mgmt0 netns "$name" &&
      ip -n "$lab_switch" link set "port$i" master lab0 up &&
      ip -n "$name" addr add "$address/24" dev mgmt0 &&
      ip -n "$name" link set mgmt0 up || return 1
    i=$((i + 1))
  done
}

# usage: lab_hosts_down: every process still in a lab namespace is killed,
# and the namespaces go, their links, bridges and roots' mounts with them.
# What each host wrote stays in STATE/hosts/HOST/upper until the next start.
lab_hosts_down() {
  local ns pids
  # Any process in a root of the lab's hosts, whether or not its namespace
  # has its name here (one that a lab leg made is named in the leg's own
  # mount namespace alone).
  pids=$(lab_rooted_pids)
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  for ns in $(lab_namespaces); do
    [ -e "/run/netns/$ns" ] || continue
    pids=$(ip netns pids "$ns" 2>/dev/null)
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  done
  for ns in $(lab_namespaces); do
    [ -e "/run/netns/$ns" ] || continue
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
      sleep 0.2
    done
    ip netns del "$ns" 2>/dev/null
    rm -f "$lab_state/hosts/$ns/ready" "$lab_state/hosts/$ns/holder.pid"
  done
}

# usage: lab_spawn NAMESPACE NAME CMD...: starts CMD on that host, from /, in
# a session of its own; its output in STATE/NAME.out, its pid in
# STATE/pids. lab_state is the lab's folder.
lab_spawn() {
  local name=$2 lab_entering
  lab_enter "$1" || return 1
  shift 2
  (exec setsid "${lab_entering[@]}" "$@" </dev/null >"$lab_state/$name.out" 2>&1) &
  { flock 9 && echo "$! $name" >>"$lab_state/pids"; } 9>>"$lab_state/pids.lock"
}

# usage: lab_stop NAME SIGNAL: sends SIGNAL to the group of the daemon that
# lab_spawn started as NAME, waits up to 10 s for the group to end (KILL
# then), and takes it off STATE/pids, so that it can be started again.
lab_stop() {
  local name=$1 signal=$2 pid
  pid=$(awk -v n="$name" '$2 == n { print $1 }' "$lab_state/pids")
  [ -n "$pid" ] || { echo "the lab has no $name running" >&2; return 1; }
  kill "-$signal" -- "-$pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 -- "-$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL -- "-$pid" 2>/dev/null
  # One change to the list at a time: a fault may stop a daemon while
  # another starts one.
  { flock 9 && awk -v n="$name" '$2 != n' "$lab_state/pids" >"$lab_state/pids.new" &&
    mv "$lab_state/pids.new" "$lab_state/pids"; } 9>>"$lab_state/pids.lock"
}

# usage: lab_wait_for WHAT CMD...: up to 60 s for CMD to succeed; fails
# early, with its last lines, when a daemon the lab started has ended.
lab_wait_for() {
  local what=$1 until=$((SECONDS + 60)) pid name
  shift
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    while read -r pid name; do
      kill -0 "$pid" 2>/dev/null ||
        { echo "the lab's $name ended at start-up: $(tail -n 3 "$lab_state/$name.out")" >&2; return 1; }
    done <"$lab_state/pids"
    sleep 0.3
  done
  echo "$what did not come up within 60 s" >&2
  return 1
}

lab_listens() {  # HOST ADDRESS:PORT: something on that host listens there (TCP)
  lab_in "$1" ss -ltnH | awk -v at="$2" '$4 == at { found = 1 } END { exit !found }'
}

# usage: lab_listening: what every host of the lab listens on, and what the
# lab's processes listen on in the machine's own namespace: one
# "HOST ADDRESS:PORT PROGRAM" a line, HOST "machine" for the latter.
lab_listening() {
  local ns sessions
  for ns in $(lab_namespaces); do
    ip netns exec "$ns" ss -ltunpH | awk -v host="$ns" '{
      program = $7; sub(/^users:\(\("/, "", program); sub(/".*/, "", program)
      print host, $5, program }'
  done
  # In the machine's own namespace: any socket of a process of the lab's
  # sessions, or of a process in a root of the lab's hosts. The machine's
  # own daemons are the machine's.
  sessions="|$(awk '{ print $1 }' "$lab_state/pids" 2>/dev/null | tr '\n' '|')"
  ss -ltunpH | while read -r _ _ _ _ local _ users; do
    local pid sid
    for pid in $(grep -o 'pid=[0-9]*' <<<"$users" | cut -d= -f2); do
      sid=$(ps -o sid= -p "$pid" 2>/dev/null | tr -d ' ')
      if [[ "$sessions" == *"|$sid|"* ]] || lab_rooted "$pid"; then
        echo "machine $local $(ps -o comm= -p "$pid" 2>/dev/null)"
        break
      fi
    done
  done
}

# usage: lab_listening_check ALLOWED HOSTS: for a lab leg (ok and bad are
# tests/shared/leg.sh's): each lab host listens only where the leg's
# function ALLOWED HOST gives a pattern for (ADDRESS:PORT), HOSTS hosts
# listen, and nothing of the lab in the machine's own namespace (which has
# no pattern). Prints what each listens on.
lab_listening_check() {
  local allowed=$1 want=$2 listening strays hosts
  listening=$(lab_listening)
  echo "$listening" | sed 's/^/  listening: /'
  strays=$(while read -r host address program; do
    pattern=$("$allowed" "$host")
    [ -n "$pattern" ] && [[ "$address" =~ ^($pattern)$ ]] || echo "$host $address $program"
  done <<<"$listening")
  hosts=$(awk '{ print $1 }' <<<"$listening" | sort -u | wc -l)
  if [ -n "$listening" ] && [ -z "$strays" ] && [ "$hosts" = "$want" ]; then
    ok "each lab host listens on its own addresses alone, nothing of the lab in the machine's namespace ($(wc -l <<<"$listening") sockets on $hosts hosts)"
  else
    bad "the lab listens where it should not: $(tr '\n' ';' <<<"${strays:-no socket on some host}")"
  fi
}

lab_rooted() {  # PID: that process runs in a root of this lab's hosts
  awk -v upper="upperdir=$lab_state/hosts/" '$5 == "/" && index($0, upper) { found = 1 } END { exit !found }' \
    "/proc/$1/mountinfo" 2>/dev/null
}

lab_rooted_pids() {  # every process in a root of this lab's hosts, one a line
  local proc
  for proc in /proc/[0-9]*; do
    lab_rooted "${proc#/proc/}" && echo "${proc#/proc/}"
  done
}

# usage: lab_daemons_down: ends every daemon lab_spawn started (STATE/pids),
# and the boards. TERM to each daemon's group first, and to what runs below
# them in sessions of their own (a running job's lava-run and its QEMU), so
# that they end as they would on a host that shuts down; KILL to what is
# left after 10 s. Then each board's power is cut.
lab_daemons_down() {
  local groups=() below=() pid alive dir
  if [ -s "$lab_state/pids" ]; then
    while read -r pid _; do groups+=("$pid"); done <"$lab_state/pids"
    mapfile -t below < <(ps -eo pid=,ppid= | awk -v roots=" ${groups[*]} " '
      { parent[$1] = $2 }
      END {
        for (pid in parent)
          for (up = parent[pid]; up > 1; up = parent[up])
            if (index(roots, " " up " ")) { print pid; break }
      }')
    for pid in "${groups[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
    [ "${#below[@]}" -eq 0 ] || kill -TERM "${below[@]}" 2>/dev/null
    for _ in $(seq 20); do
      alive=0
      for pid in "${groups[@]}"; do kill -0 -- "-$pid" 2>/dev/null && alive=1; done
      for pid in "${below[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
      [ "$alive" = 0 ] && break
      sleep 0.5
    done
    for pid in "${groups[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
    [ "${#below[@]}" -eq 0 ] || kill -KILL "${below[@]}" 2>/dev/null
  fi
  [ ! -f "$lab_state/pids" ] || : >"$lab_state/pids"
  for dir in "$lab_run"/*/; do
    [ -f "$dir/qemu.pid" ] && "$lab_here/board" off "${dir%/}"
  done
}

# usage: lab_left: what of the lab is still there, one a line: its
# namespaces, and every process in a root of its hosts (the machine's own
# PostgreSQL or LAVA, or another lab's, is not this lab's).
lab_left() {
  local pid
  ip netns list | grep -E "^($(lab_namespaces | paste -sd'|'))( |$)"
  for pid in $(lab_rooted_pids); do
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}
