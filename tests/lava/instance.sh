# A whole LAVA instance on this machine, from Debian's packages, on loopback
# alone: PostgreSQL, lava-server's web and API service (gunicorn, as its
# unit runs it), its scheduler and publisher, and a fleet of two workers,
# as two hosts of a lab would be, each a lava-worker of its own with its
# own name, token, folder and dispatcher settings: one holds two emulated
# boards that QEMU boots directly (device type qemu), the other a U-Boot
# board booted over TFTP (device type arm64-uboot, tests/lava/uboot-board).
# Everything it makes (the databases and roles, the generated settings, the
# admin and its token, the workers, the device types and devices) is made
# afresh on each start; the stop ends every process it started, the
# boards' too. Sourced by tests/lava/run.
# shellcheck shell=bash

lava_url=http://127.0.0.1:8000
lava_user=teskel-admin
# Each worker and its devices: NAME DEVICE-TYPE DEVICE...
lava_fleet=("teskel-worker-qemu qemu qemu-01 qemu-02" "teskel-worker-uboot arm64-uboot uboot-01")
# The U-Boot board's console socket and pid file (a short path: a socket's
# is at most 107 bytes).
lava_board_state=/run/teskel-lava/uboot-01
# lava-server's Python is Debian's, whatever python3 comes first on PATH.
lava_env=(env PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8)

# usage: lava_manage ARGS...: lava-server manage, as root.
lava_manage() {
  "${lava_env[@]}" lava-server manage "$@"
}

lava_postgres() {  # ARGS...: psql as the postgres user
  runuser -u postgres -- "${lava_env[@]}" psql -q -v ON_ERROR_STOP=1 "$@"
}

# usage: lava_start WORK: starts the instance, its logs and PIDs in WORK.
# Fails with a reason on stderr.
lava_start() {
  local work=$1 cluster
  mkdir -p "$work" && : >"$work/pids"
  cluster=$(pg_lsclusters -h 2>/dev/null | awk '$1 == 15 { print $2; exit }')
  [ -n "$cluster" ] || { echo "no PostgreSQL 15 cluster (Debian's postgresql makes one)" >&2; return 1; }
  # Loopback alone, whatever the cluster's own configuration says.
  pg_ctlcluster 15 "$cluster" status >/dev/null 2>&1 && pg_ctlcluster 15 "$cluster" stop >/dev/null 2>&1
  pg_ctlcluster -o "-c listen_addresses=127.0.0.1" 15 "$cluster" start >"$work/postgres.log" 2>&1 ||
    { echo "PostgreSQL would not start: $(tail -n 2 "$work/postgres.log")" >&2; return 1; }
  lava_cluster=$cluster
  # Afresh: the databases, roles and settings of an earlier run go first.
  lava_postgres -c 'DROP DATABASE IF EXISTS lavaserver' -c 'DROP DATABASE IF EXISTS devel' \
    -c 'DROP ROLE IF EXISTS lavaserver' -c 'DROP ROLE IF EXISTS devel' >"$work/reset.log" 2>&1 ||
    { echo "cannot reset LAVA's databases: $(tail -n 2 "$work/reset.log")" >&2; return 1; }
  rm -f /etc/lava-server/settings.d/00-database.yaml /etc/lava-server/settings.d/00-secret-key.yaml \
    /etc/lava-server/dispatcher-config/devices/{qemu-01,qemu-02,uboot-01}.jinja2 \
    /etc/lava-server/dispatcher-config/device-types/arm64-uboot.jinja2 \
    /etc/lava-server/dispatcher.d/teskel-worker-{qemu,uboot}.yaml /tmp/lava.events
  rm -rf /var/lib/lava-server/default/media/job-output
  # A run that was stopped in the middle of its jobs leaves them in its
  # workers' folders and the dispatcher's scratch space, under the job ids
  # that the fresh database gives out again.
  rm -rf "$work"/teskel-worker-* /var/lib/lava/dispatcher/tmp/[0-9]*
  # The publisher's event socket, on loopback (its default is every interface).
  printf '%s\n' "# Made by teskel's lava leg on each run." "EVENT_NOTIFICATION: true" \
    "EVENT_SOCKET: tcp://127.0.0.1:5500" >/etc/lava-server/settings.d/01-teskel-events.yaml
  (cd / && "${lava_env[@]}" /usr/bin/python3 /usr/share/lava-server/postinst.py) >"$work/postinst.log" 2>&1 ||
    { echo "lava-server's postinst.py failed: $(tail -n 3 "$work/postinst.log")" >&2; return 1; }

  lava_spawn "$work" gunicorn "${lava_env[@]}" /usr/bin/gunicorn3 lava_server.wsgi --log-level INFO \
    --log-file /var/log/lava-server/gunicorn.log -u lavaserver -g lavaserver --worker-class eventlet \
    --workers 4 --bind 127.0.0.1:8000
  lava_spawn "$work" scheduler "${lava_env[@]}" lava-server manage lava-scheduler --level INFO \
    --log-file /var/log/lava-server/lava-scheduler.log --event-url tcp://127.0.0.1:5500
  lava_spawn "$work" publisher "${lava_env[@]}" lava-server manage lava-publisher --level INFO \
    --log-file /var/log/lava-server/lava-publisher.log --host 127.0.0.1 --port 8001
  lava_wait_for "$work" "the web service" curl -sf -o /dev/null "$lava_url/api/v0.2/" || return 1

  lava_manage users add --superuser --staff --passwd "$(head -c 18 /dev/urandom | base64)" \
    "$lava_user" >"$work/register.log" 2>&1 ||
    { echo "cannot add LAVA's admin: $(tail -n 2 "$work/register.log")" >&2; return 1; }
  lava_token=$(lava_manage tokens add --user "$lava_user" 2>>"$work/register.log" | tail -n 1)
  [ -n "$lava_token" ] || { echo "no token for LAVA's admin: $(tail -n 2 "$work/register.log")" >&2; return 1; }
  lava_fleet_register "$work" || return 1
  local entry name token
  for entry in "${lava_fleet[@]}"; do
    read -r name _ <<<"$entry"
    token=$(lava_manage workers details "$name" 2>>"$work/register.log" | sed -n 's/^token *: *//p')
    [ -n "$token" ] || { echo "no token for $name: $(tail -n 2 "$work/register.log")" >&2; return 1; }
    # The token goes on the command line, as lava-worker's unit passes it;
    # it is a throwaway, made afresh on each run.
    lava_spawn "$work" "$name" "${lava_env[@]}" lava-worker --level INFO --log-file "$work/$name.log" \
      --url "$lava_url/" --ws-url http://127.0.0.1:8001/ws/ --ping-interval 1 --token "$token" \
      --name "$name" --worker-dir "$work/$name"
  done
  for entry in "${lava_fleet[@]}"; do
    read -r name _ <<<"$entry"
    lava_wait_for "$work" "the worker $name" lava_worker_online "$name" || return 1
  done
  lavacli_uri="http://$lava_user:$lava_token@127.0.0.1:8000/RPC2"
}

# usage: lava_fleet_register WORK: the two workers, their device types and
# devices, the U-Boot board's dictionary, its worker's dispatcher settings
# and the TFTP folder.
lava_fleet_register() {
  local work=$1 tftp
  # The folder a tftp deploy writes to, which LAVA reads from tftpd-hpa's
  # settings; QEMU's user network serves it to the board.
  tftp=$(sed -n 's/^TFTP_DIRECTORY="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/default/tftpd-hpa 2>/dev/null)
  [ -n "$tftp" ] || { echo "no TFTP_DIRECTORY in /etc/default/tftpd-hpa (Debian's tftpd-hpa)" >&2; return 1; }
  mkdir -p "$tftp" "$lava_board_state" || return 1
  cp "$lava_here/arm64-uboot.jinja2" /etc/lava-server/dispatcher-config/device-types/ &&
    cp "$lava_here/qemu-01.jinja2" /etc/lava-server/dispatcher-config/devices/ &&
    cp "$lava_here/qemu-01.jinja2" /etc/lava-server/dispatcher-config/devices/qemu-02.jinja2 &&
    sed -e "s|@BOARD@|$lava_here/uboot-board|g" -e "s|@STATE@|$lava_board_state|g" -e "s|@TFTP@|$tftp|g" \
      "$lava_here/uboot-01.jinja2" >/etc/lava-server/dispatcher-config/devices/uboot-01.jinja2 || return 1
  # U-Boot's serverip: the worker's address as the board sees it, QEMU's
  # user network's host, where its TFTP server answers.
  printf '%s\n' "# Made by teskel's lava leg on each run." "dispatcher_ip: 10.0.2.2" \
    >/etc/lava-server/dispatcher.d/teskel-worker-uboot.yaml || return 1
  local entry name type devices device
  for entry in "${lava_fleet[@]}"; do
    read -r name type devices <<<"$entry"
    lava_manage workers add "$name" >>"$work/register.log" 2>&1 &&
      lava_manage device-types add "$type" >>"$work/register.log" 2>&1 ||
      { echo "cannot register $name and the device type $type: $(tail -n 2 "$work/register.log")" >&2; return 1; }
    for device in $devices; do
      lava_manage devices add --device-type "$type" --worker "$name" "$device" >>"$work/register.log" 2>&1 ||
        { echo "cannot register $name's $type device $device: $(tail -n 2 "$work/register.log")" >&2; return 1; }
    done
  done
}

# usage: lava_spawn WORK NAME CMD...: starts CMD from / in the background,
# in a session of its own, its PID kept in WORK/pids.
lava_spawn() {
  local work=$1 name=$2
  shift 2
  (cd / && exec setsid "$@" </dev/null >"$work/$name.out" 2>&1) &
  echo "$! $name" >>"$work/pids"
}

lava_worker_online() {  # NAME
  # Read whole: grep -q would close the pipe on lava-server mid-write.
  local details
  details=$(lava_manage workers details "$1" 2>/dev/null)
  grep -q '^state *: *Online' <<<"$details"
}

# usage: lava_wait_for WORK WHAT CMD...: up to 60 s for CMD to succeed.
lava_wait_for() {
  local work=$1 what=$2 until=$((SECONDS + 60))
  shift 2
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    # A process that died says why in its log.
    while read -r pid name; do
      kill -0 "$pid" 2>/dev/null ||
        { echo "LAVA's $name ended at start-up: $(tail -n 3 "$work/$name.out")" >&2; return 1; }
    done <"$work/pids"
    sleep 0.5
  done
  echo "$what did not come up within 60 s" >&2
  return 1
}

# usage: lava_listening WORK: the addresses that the instance's processes
# (and their children), PostgreSQL and the boards listen on, TCP and UDP,
# one "ADDRESS:PORT PROGRAM" a line.
lava_listening() {
  local sessions
  sessions=$(awk '{ print $1 }' "$1/pids" | tr '\n' '|')
  ss -ltunpH | while read -r _ _ _ _ local _ users; do
    local pids
    pids=$(grep -o 'pid=[0-9]*' <<<"$users" | cut -d= -f2)
    for pid in $pids; do
      local sid comm
      sid=$(ps -o sid= -p "$pid" 2>/dev/null | tr -d ' ')
      comm=$(ps -o comm= -p "$pid")
      if [[ "|$sessions" == *"|$sid|"* ]] ||
        [[ " postgres qemu-system-aar socat in.tftpd " == *" $comm "* ]]; then
        echo "$local $comm"
        break
      fi
    done
  done | sort -u
}

# usage: lava_stop WORK: ends every process the start made, and PostgreSQL:
# each process group it spawned, and what runs below them in sessions of
# their own (a running job's lava-run, its board's QEMU and console), which
# a stop in the middle of a job would leave. The U-Boot board's QEMU has
# left its parent: its own power-off ends it.
lava_stop() {
  local work=$1 pid name groups=() below=()
  [ -f "$work/pids" ] || return 0
  while read -r pid name; do groups+=("$pid"); done <"$work/pids"
  [ "${#groups[@]}" -eq 0 ] || mapfile -t below < <(lava_descendants "${groups[@]}")
  for pid in "${groups[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
  [ "${#below[@]}" -eq 0 ] || kill -TERM "${below[@]}" 2>/dev/null
  for _ in $(seq 40); do
    local alive=0
    for pid in "${groups[@]}"; do kill -0 -- "-$pid" 2>/dev/null && alive=1; done
    for pid in "${below[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.5
  done
  for pid in "${groups[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
  [ "${#below[@]}" -eq 0 ] || kill -KILL "${below[@]}" 2>/dev/null
  : >"$work/pids"
  "$lava_here/uboot-board" off "$lava_board_state"
  [ -z "${lava_cluster:-}" ] || pg_ctlcluster 15 "$lava_cluster" stop >/dev/null 2>&1
}

# usage: lava_descendants PID...: every process below them, one a line.
lava_descendants() {
  ps -eo pid=,ppid= | awk -v roots=" $* " '
    { parent[$1] = $2 }
    END {
      for (pid in parent)
        for (up = parent[pid]; up > 1; up = parent[up])
          if (index(roots, " " up " ")) { print pid; break }
    }'
}
