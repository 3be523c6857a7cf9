# The server host: PostgreSQL on its own loopback, and lava-server's web and
# API service (gunicorn, as its unit runs it), scheduler and publisher on
# the server's management address. Everything it makes (the databases and
# roles, the generated settings, the admin and its token) is made afresh on
# each start.
# shellcheck shell=bash

lab_user=teskel-admin
lab_url=http://$lab_server_address:8000

lab_manage() {  # ARGS...: lava-server manage, on the server host
  lab_in "$lab_server" lava-server manage "$@"
}

# usage: lab_manage_batch <COMMANDS: each line the arguments of one
# lava-server manage call, all run in one process (manage-batch.py).
lab_manage_batch() {
  lab_manage shell -c "$(cat "$lab_here/manage-batch.py")"
}

lab_postgres() {  # ARGS...: psql as the postgres user, on the server host
  lab_in "$lab_server" runuser -u postgres -- psql -q -v ON_ERROR_STOP=1 "$@"
}

# usage: lab_server_up: the database and the services, with no one in it
# yet (lab_register adds the admin and the workers).
lab_server_up() {
  local cluster
  cluster=$(pg_lsclusters -h 2>/dev/null | awk '$1 == 15 { print $2; exit }')
  [ -n "$cluster" ] || { echo "no PostgreSQL 15 cluster (Debian's postgresql makes one)" >&2; return 1; }
  echo "$cluster" >"$lab_state/cluster"
  pg_ctlcluster 15 "$cluster" status >/dev/null 2>&1 && pg_ctlcluster 15 "$cluster" stop >/dev/null 2>&1
  # On the server's own loopback, whatever the cluster's configuration says.
  lab_in "$lab_server" pg_ctlcluster -o "-c listen_addresses=127.0.0.1" 15 "$cluster" start \
    >"$lab_state/postgres.log" 2>&1 ||
    { echo "PostgreSQL would not start: $(tail -n 2 "$lab_state/postgres.log")" >&2; return 1; }
  rm -f /etc/lava-server/settings.d/01-teskel-*.yaml /tmp/lava.events
  rm -rf /var/lib/lava-server/default/media/job-output
  # The publisher's event socket on the server's address (its default is
  # every interface); the server answers by that address (ALLOWED_HOSTS is
  # loopback alone by default, and a worker would get code 400); a web login
  # over plain http.
  printf '%s\n' "# Made by tests/lab/up on each start." "EVENT_NOTIFICATION: true" \
    "EVENT_SOCKET: tcp://$lab_server_address:5500" "ALLOWED_HOSTS: ['$lab_server_address']" \
    "CSRF_COOKIE_SECURE: false" "SESSION_COOKIE_SECURE: false" >/etc/lava-server/settings.d/01-teskel-lab.yaml
  # A database made afresh takes lava-server's migrations, about 11 s: the
  # first start for each lava-server version keeps the fresh database as a
  # template, and later starts copy it, in well under a second.
  local version template made="made afresh"
  : >"$lab_state/reset.log"
  version=$(dpkg-query -W -f='${Version}' lava-server 2>/dev/null)
  template=teskel_lab_$(printf '%s' "${version,,}" | tr -c 'a-z0-9' _)
  if [ -n "$version" ] && [ -s /etc/lava-server/settings.d/00-database.yaml ] &&
    [ "$(lab_postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$template'" 2>/dev/null)" = 1 ]; then
    lab_postgres -c 'DROP DATABASE IF EXISTS lavaserver' \
      -c "CREATE DATABASE lavaserver TEMPLATE $template OWNER lavaserver" >"$lab_state/reset.log" 2>&1 ||
      { echo "cannot copy LAVA's fresh database: $(tail -n 2 "$lab_state/reset.log")" >&2; return 1; }
    made="copied from $template"
  else
    lab_server_fresh "$template" || return 1
  fi
  echo "LAVA's database: $made" >"$lab_state/database.log"

  lab_server_daemons_up
}

lab_server_answers() {  # the web service answers: after lab_server_up
  lab_wait_for "the web service" lab_in "$lab_server" curl -sf -o /dev/null "$lab_url/api/v0.2/"
}

# usage: lab_server_fresh TEMPLATE: drops LAVA's databases, roles and
# generated settings, and every template an earlier start kept; makes them
# afresh with lava-server's postinst.py, and keeps the new database as
# TEMPLATE.
lab_server_fresh() {
  local template=$1 old
  for old in $(lab_postgres -tAc "SELECT datname FROM pg_database WHERE datname LIKE 'teskel_lab_%'" 2>/dev/null); do
    lab_postgres -c "DROP DATABASE IF EXISTS $old" >>"$lab_state/reset.log" 2>&1
  done
  lab_postgres -c 'DROP DATABASE IF EXISTS lavaserver' -c 'DROP DATABASE IF EXISTS devel' \
    -c 'DROP ROLE IF EXISTS lavaserver' -c 'DROP ROLE IF EXISTS devel' >>"$lab_state/reset.log" 2>&1 ||
    { echo "cannot reset LAVA's databases: $(tail -n 2 "$lab_state/reset.log")" >&2; return 1; }
  rm -f /etc/lava-server/settings.d/00-database.yaml /etc/lava-server/settings.d/00-secret-key.yaml
  (cd / && lab_in "$lab_server" python3 /usr/share/lava-server/postinst.py) >"$lab_state/postinst.log" 2>&1 ||
    { echo "lava-server's postinst.py failed: $(tail -n 3 "$lab_state/postinst.log")" >&2; return 1; }
  lab_postgres -c "CREATE DATABASE $template TEMPLATE lavaserver" >>"$lab_state/reset.log" 2>&1 ||
    { echo "cannot keep LAVA's fresh database: $(tail -n 2 "$lab_state/reset.log")" >&2; return 1; }
}

# The server's LAVA services, as their units run them: the web and API
# service, the scheduler and the publisher.
lab_server_daemons=(gunicorn scheduler publisher)
lab_server_daemons_up() {
  lab_spawn "$lab_server" gunicorn /usr/bin/gunicorn3 lava_server.wsgi --log-level INFO \
    --log-file /var/log/lava-server/gunicorn.log -u lavaserver -g lavaserver --worker-class eventlet \
    --workers 4 --bind "$lab_server_address:8000"
  lab_spawn "$lab_server" scheduler lava-server manage lava-scheduler --level INFO \
    --log-file /var/log/lava-server/lava-scheduler.log --event-url "tcp://$lab_server_address:5500"
  lab_spawn "$lab_server" publisher lava-server manage lava-publisher --level INFO \
    --log-file /var/log/lava-server/lava-publisher.log --host "$lab_server_address" --port 8001
}

# usage: lab_server_daemons_down: the LAVA services stopped as systemctl
# stop would: TERM, KILL after 10 s. PostgreSQL stays up.
lab_server_daemons_down() {
  local name
  for name in "${lab_server_daemons[@]}"; do lab_stop "$name" TERM || return 1; done
}

lab_server_down() {
  local cluster
  cluster=$(cat "$lab_state/cluster" 2>/dev/null)
  [ -z "$cluster" ] || pg_ctlcluster 15 "$cluster" stop >/dev/null 2>&1
}
