# The server host: PostgreSQL on its own loopback (the cluster of the lab's
# root), and lava-server's web and API service (gunicorn, as its unit runs
# it), scheduler and publisher on the server's management address.
# Everything it makes (the database, the generated settings, the admin and
# its token) lives in the server's overlay, made afresh on each start.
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

# The server's overlay as lava-server's postinst.py left it (its migrated,
# empty database, its roles and the settings it generates), kept from the
# first start on each lab root, so that later starts need no migrations
# (about 8 s): STATE/server-seed, with STATE/server-seed.made the root's
# own record (tests/shared/debian-root.sh) that it was kept from.
lab_server_seed() {  # the seed's folder, where it fits the lab's root
  cmp -s "$lab_state/server-seed.made" "$lab_debian_root.made" && [ -d "$lab_state/server-seed" ] &&
    echo "$lab_state/server-seed"
}

# usage: lab_server_up: PostgreSQL, the database and the services, with no
# one in it yet (lab_register adds the admin and the workers). The server
# host's root came up with the seed, where there was one (lab_hosts_up).
lab_server_up() {
  local root made="copied from the seed"
  root=$(lab_host_root "$lab_server") || return 1
  # The root's own cluster, which its postgresql package made.
  # Its port is the one the package chose when the root was made.
  read -r lab_pg_version lab_pg_cluster lab_pg_port _ < <(lab_in "$lab_server" pg_lsclusters -h 2>/dev/null)
  [ -n "${lab_pg_port:-}" ] || { echo "the lab's root has no PostgreSQL cluster" >&2; return 1; }
  lab_postgres_start || return 1
  # The publisher's event socket on the server's address (its default is
  # every interface); the server answers by that address (ALLOWED_HOSTS is
  # loopback alone by default, and a worker would get code 400); a web login
  # over plain http.
  printf '%s\n' "# Made by tests/lab/up on each start." "EVENT_NOTIFICATION: true" \
    "EVENT_SOCKET: tcp://$lab_server_address:5500" "ALLOWED_HOSTS: ['$lab_server_address']" \
    "CSRF_COOKIE_SECURE: false" "SESSION_COOKIE_SECURE: false" >"$root/etc/lava-server/settings.d/01-teskel-lab.yaml" ||
    return 1
  if [ -z "$(lab_server_seed)" ]; then
    made="made afresh by postinst.py, and kept"
    lab_server_fresh || return 1
  fi
  echo "LAVA's database: $made" >"$lab_state/database.log"
  lab_server_daemons_up
}

lab_postgres_start() {  # on the server's own loopback, whatever its configuration says
  lab_in "$lab_server" pg_ctlcluster -o "-c listen_addresses=127.0.0.1" "$lab_pg_version" "$lab_pg_cluster" start \
    >"$lab_state/postgres.log" 2>&1 ||
    { echo "PostgreSQL would not start: $(tail -n 2 "$lab_state/postgres.log")" >&2; return 1; }
}

lab_server_answers() {  # the web service answers: after lab_server_up
  lab_wait_for "the web service" lab_in "$lab_server" curl -sf -o /dev/null "$lab_url/api/v0.2/"
}

# usage: lab_server_fresh: LAVA's database, its roles and settings, made by
# lava-server's postinst.py as its package does; then the server's overlay
# is kept as the seed, with PostgreSQL stopped while it is copied.
lab_server_fresh() {
  local upper=$lab_state/hosts/$lab_server/upper root password
  root=$(lab_host_root "$lab_server") || return 1
  # postinst.py would write LAVA's database settings with PostgreSQL's
  # default port; they are written here as it writes them, with the port
  # of the root's own cluster, and it keeps them (its psql and psycopg2
  # take the port from PGPORT).
  password=$(od -An -N 16 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s\n' "# Made by tests/lab/up, as postinst.py makes it, with the cluster's own port." "DATABASES:" \
    "  default:" '    ENGINE: "django.db.backends.postgresql"' '    NAME: "lavaserver"' '    USER: "lavaserver"' \
    "    PASSWORD: \"$password\"" '    HOST: "localhost"' "    PORT: $lab_pg_port" \
    >"$root/etc/lava-server/settings.d/00-database.yaml" &&
    lab_in "$lab_server" sh -c 'chmod 640 "$1" && chown lavaserver:lavaserver "$1"' chown \
      /etc/lava-server/settings.d/00-database.yaml || return 1
  lab_in "$lab_server" env PGPORT="$lab_pg_port" python3 /usr/share/lava-server/postinst.py >"$lab_state/postinst.log" 2>&1 ||
    { echo "lava-server's postinst.py failed: $(tail -n 3 "$lab_state/postinst.log")" >&2; return 1; }
  lab_in "$lab_server" pg_ctlcluster "$lab_pg_version" "$lab_pg_cluster" stop >>"$lab_state/postgres.log" 2>&1 ||
    { echo "PostgreSQL would not stop: $(tail -n 2 "$lab_state/postgres.log")" >&2; return 1; }
  rm -rf "$lab_state/server-seed" "$lab_state/server-seed.new" "$lab_state/server-seed.made"
  # What a run leaves in /run, /tmp and the logs is not the seed's.
  cp -a "$upper" "$lab_state/server-seed.new" &&
    rm -rf "$lab_state/server-seed.new"/{run,tmp,var/log} &&
    mv "$lab_state/server-seed.new" "$lab_state/server-seed" &&
    cp "$lab_debian_root.made" "$lab_state/server-seed.made" ||
    { echo "cannot keep the server's seed in $lab_state" >&2; return 1; }
  lab_postgres_start
}

# The server's LAVA services, as their units run them: the web and API
# service, the scheduler and the publisher.
lab_server_daemons=(gunicorn scheduler publisher)
lab_server_daemons_up() {
  lab_spawn "$lab_server" gunicorn /usr/bin/gunicorn3 lava_server.wsgi --log-level INFO \
    --log-file /var/log/lava-server/gunicorn.log -u lavaserver -g lavaserver --worker-class "$lab_gunicorn_class" \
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

lab_server_down() {  # PostgreSQL stopped, where the server host is up
  [ -z "${lab_pg_cluster:-}" ] && read -r lab_pg_version lab_pg_cluster lab_pg_port _ < <(lab_in "$lab_server" pg_lsclusters -h 2>/dev/null)
  [ -z "${lab_pg_cluster:-}" ] ||
    lab_in "$lab_server" pg_ctlcluster "$lab_pg_version" "$lab_pg_cluster" stop -m fast >/dev/null 2>&1
}
