# A whole LAVA instance on this machine, from Debian's packages, on loopback
# alone: PostgreSQL, lava-server's web and API service (gunicorn, as its
# unit runs it), its scheduler and publisher, and one worker. Everything it
# makes (the databases and roles, the generated settings, the admin and its
# token, the worker, the device) is made afresh on each start; the stop ends
# every process it started. Sourced by tests/lava/run.
# shellcheck shell=bash

lava_url=http://127.0.0.1:8000
lava_user=teskel-admin
lava_worker=teskel-worker
lava_device=qemu-01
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
    "/etc/lava-server/dispatcher-config/devices/$lava_device.jinja2" /tmp/lava.events
  rm -rf /var/lib/lava-server/default/media/job-output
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
  local worker_token
  # The worker's token is in its details.
  lava_manage workers add "$lava_worker" >>"$work/register.log" 2>&1 &&
    worker_token=$(lava_manage workers details "$lava_worker" 2>>"$work/register.log" | sed -n 's/^token *: *//p')
  [ -n "$lava_token" ] && [ -n "$worker_token" ] &&
    lava_manage device-types add qemu >>"$work/register.log" 2>&1 &&
    cp "$lava_here/qemu-01.jinja2" "/etc/lava-server/dispatcher-config/devices/$lava_device.jinja2" &&
    lava_manage devices add --device-type qemu --worker "$lava_worker" "$lava_device" >>"$work/register.log" 2>&1 ||
    { echo "cannot register the worker, device type and device: $(tail -n 2 "$work/register.log")" >&2; return 1; }
  # The token goes on the command line, as lava-worker's unit passes it; it
  # is a throwaway, made afresh on each run.
  lava_spawn "$work" worker "${lava_env[@]}" lava-worker --level INFO --log-file "$work/worker.log" \
    --url "$lava_url/" --ws-url http://127.0.0.1:8001/ws/ --ping-interval 1 --token "$worker_token" \
    --name "$lava_worker"
  lava_wait_for "$work" "the worker" lava_worker_online || return 1
  lavacli_uri="http://$lava_user:$lava_token@127.0.0.1:8000/RPC2"
}

# usage: lava_spawn WORK NAME CMD...: starts CMD from / in the background,
# in a session of its own, its PID kept in WORK/pids.
lava_spawn() {
  local work=$1 name=$2
  shift 2
  (cd / && exec setsid "$@" </dev/null >"$work/$name.out" 2>&1) &
  echo "$! $name" >>"$work/pids"
}

lava_worker_online() {
  # Read whole: grep -q would close the pipe on lava-server mid-write.
  local details
  details=$(lava_manage workers details "$lava_worker" 2>/dev/null)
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
# (and their children) listen on, one "ADDRESS:PORT PROGRAM" a line.
lava_listening() {
  local sessions
  sessions=$(awk '{ print $1 }' "$1/pids" | tr '\n' '|')
  ss -ltnpH | while read -r _ _ _ local _ users; do
    local pids
    pids=$(grep -o 'pid=[0-9]*' <<<"$users" | cut -d= -f2)
    for pid in $pids; do
      local sid
      sid=$(ps -o sid= -p "$pid" 2>/dev/null | tr -d ' ')
      if [[ "|$sessions" == *"|$sid|"* ]] || [ "$(ps -o comm= -p "$pid")" = postgres ]; then
        echo "$local $(ps -o comm= -p "$pid")"
        break
      fi
    done
  done | sort -u
}

# usage: lava_stop WORK: ends every process the start made, and PostgreSQL.
lava_stop() {
  local work=$1 pid name
  [ -f "$work/pids" ] || return 0
  while read -r pid name; do
    kill -TERM -- "-$pid" 2>/dev/null
  done <"$work/pids"
  for _ in $(seq 40); do
    local alive=0
    while read -r pid name; do kill -0 -- "-$pid" 2>/dev/null && alive=1; done <"$work/pids"
    [ "$alive" = 0 ] && break
    sleep 0.5
  done
  while read -r pid name; do kill -KILL -- "-$pid" 2>/dev/null; done <"$work/pids"
  : >"$work/pids"
  [ -z "${lava_cluster:-}" ] || pg_ctlcluster 15 "$lava_cluster" stop >/dev/null 2>&1
}
