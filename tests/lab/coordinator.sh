# labgrid's remote parts (labgrid 25.0 and later, which speak gRPC: Debian's
# labgrid-coordinator, labgrid-exporter and labgrid-client), on the lab's
# hosts:
#   the coordinator  on the server host, listening on its management
#                    address alone, :20408 (it has no authentication of its
#                    own); its places.yaml and resources.yaml in
#                    STATE/coordinator, its working folder
#   an exporter      on each worker host, named as the host: each U-Boot
#                    board of the worker a group of the board's name, with
#                    its console (NetworkSerialPort: the worker's ser2net
#                    port, RFC 2217) and its power (PDUDaemonPort: the
#                    worker's pdudaemon, its PDU and the board's outlet),
#                    at the worker's management address (--hostname), which
#                    the clients reach
#   a place          for each such board, named as the board, matching its
#                    group of its worker's exporter
# The clients (labgrid-client, and pytest with --lg-coordinator) run on the
# desk. Sourced after hosts.sh, console.sh and power.sh.
# shellcheck shell=bash

lab_coordinator_port=20408

lab_coordinator() { echo "$lab_server_address:$lab_coordinator_port"; }

# usage: lab_client [ENV=VALUE...] ARGS...: labgrid-client on the desk, as
# the user LG_USERNAME (given, or "lab"), on the desk's own host name.
lab_client() {
  local settings=(LG_HOSTNAME="$lab_switch" LG_USERNAME=lab)
  while [[ "${1:-}" == LG_*=* ]]; do
    settings+=("$1")
    shift
  done
  lab_in "$lab_switch" env "${settings[@]}" labgrid-client -x "$(lab_coordinator)" "$@"
}

lab_coordinator_up() {
  mkdir -p "$lab_state/coordinator" || return 1
  lab_spawn "$lab_server" coordinator env -C "$lab_state/coordinator" \
    labgrid-coordinator --listen "$(lab_coordinator)"
  # Its own line once it listens, wherever that is (the lab's checks say
  # whether it may).
  lab_wait_for "the coordinator" grep -q '^listening on ' "$lab_state/coordinator.out"
}

# usage: lab_exporter_up WORKER ADDRESS: the worker's exporter, once the
# coordinator lists each of its boards' resources.
lab_exporter_up() {
  local worker=$1 address=$2 config name outlet port
  config=$lab_state/$worker/exporter.yaml
  # A jinja2 template to the exporter, whose comments start with ##.
  echo "## Made by tests/lab/coordinator.sh: each U-Boot board of $worker, its console and power." >"$config"
  while read -r name _ _ outlet port _; do
    printf '%s\n' "$name:" "  NetworkSerialPort:" "    host: $address" "    port: $port" "    protocol: rfc2217" \
      "    speed: 115200" "  PDUDaemonPort:" "    host: $address:$lab_pdu_port" "    pdu: $(lab_pdu_name "$worker")" \
      "    index: $outlet" >>"$config"
  done < <(lab_worker_boards "$worker")
  lab_spawn "$worker" "$worker-exporter" labgrid-exporter --coordinator "$(lab_coordinator)" --name "$worker" \
    --hostname "$address" "$config"
  lab_wait_for "$worker's exporter" lab_exported "$worker"
}

lab_exported() {  # WORKER: the coordinator has each resource of its boards
  local listed name
  listed=$(lab_client resources 2>/dev/null) || return 1
  while read -r name _; do
    grep -qx "$1/$name/NetworkSerialPort" <<<"$listed" && grep -qx "$1/$name/PDUDaemonPort" <<<"$listed" || return 1
  done < <(lab_worker_boards "$1")
}

# usage: lab_places_up: a place for each U-Boot board of a worker that has
# an exporter, named as the board.
lab_places_up() {
  local entry name worker type
  for entry in "${lab_boards[@]}"; do
    read -r name worker type _ <<<"$entry"
    [ "$type" = arm64-uboot ] && [ -f "$lab_state/$worker/exporter.yaml" ] || continue
    lab_client -p "$name" create && lab_client -p "$name" add-match "$worker/$name/*" || return 1
  done
}

# usage: lab_place_holder PLACE: who holds the place ("HOST/USER"), or
# nothing when no one does.
lab_place_holder() {
  lab_client -p "$1" show | awk '$1 == "acquired:" && $2 != "None" { print $2 }'
}
