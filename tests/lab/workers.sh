# The worker hosts' lava-workers, and what the server holds of them (in the
# server host's root): each worker with its name and token, its dispatcher
# settings (/etc/lava-server/dispatcher.d/WORKER.yaml: dispatcher_ip, the worker's
# address on its board network, which U-Boot takes as its serverip), and
# its devices: the emulated qemu board (qemu-board.jinja2) and the U-Boot
# boards (device type arm64-uboot.jinja2, each its uboot-board.jinja2 with
# its console and outlet), each tagged with its worker's name and its own,
# so that a job can ask for a worker's boards or for one board.
# shellcheck shell=bash

lab_devices=/etc/lava-server/dispatcher-config/devices

# usage: lab_register: the admin, the workers, device types and devices,
# on the server, in one lava-server process; sets lab_token, the admin's,
# and writes each worker's token to STATE/WORKER/token.
lab_register() {
  local entry worker address net name host type outlet port commands=() log=$lab_state/register.log root
  root=$(lab_host_root "$lab_server") || return 1
  cp "$lab_here/arm64-uboot.jinja2" "$root/etc/lava-server/dispatcher-config/device-types/" || return 1
  commands+=("users add --superuser --staff --passwd $(head -c 18 /dev/urandom | base64) $lab_user"
    "tokens add --user $lab_user")
  for entry in "${lab_workers[@]}"; do
    read -r worker address net <<<"$entry"
    printf '%s\n' "# Made by tests/lab/up on each start." "dispatcher_ip: $net.1" \
      >"$root/etc/lava-server/dispatcher.d/$worker.yaml" || return 1
    commands+=("workers add $worker")
  done
  commands+=("device-types add qemu" "device-types add arm64-uboot")
  for entry in "${lab_boards[@]}"; do
    read -r name host type outlet port _ <<<"$entry"
    address=$(lab_worker_address "$host")
    if [ "$type" = qemu ]; then
      cp "$lab_here/qemu-board.jinja2" "$root$lab_devices/$name.jinja2"
    else
      # In the settings alone: the comment names the placeholders.
      sed -e "/^{% set /s|@CONSOLE@|telnet $address $port|" \
        -e "/^{% set /s|@RESET@|$(lab_power_command "$host" "$address" "$outlet" reboot 1)|" \
        -e "/^{% set /s|@ON@|$(lab_power_command "$host" "$address" "$outlet" on)|" \
        -e "/^{% set /s|@OFF@|$(lab_power_command "$host" "$address" "$outlet" off)|" \
        "$lab_here/uboot-board.jinja2" >"$root$lab_devices/$name.jinja2"
    fi || return 1
    commands+=("devices add $name --device-type $type --worker $host --tags $host $name")
  done
  # The log holds the tokens: for root alone.
  (umask 077 && printf '%s\n' "${commands[@]}" | lab_manage_batch >"$log" 2>&1) ||
    { echo "cannot register the lab: $(tail -n 2 "$log")" >&2; return 1; }
  # What each command printed follows its "== COMMAND" line.
  lab_token=$(sed -n "/^== tokens add /{n;p;q}" "$log")
  [ -n "$lab_token" ] || { echo "no token for LAVA's admin: $(tail -n 2 "$log")" >&2; return 1; }
  for entry in "${lab_workers[@]}"; do
    worker=${entry%% *}
    sed -n "/^== workers add $worker\$/,/^== /s/^Token: *//p" "$log" >"$lab_state/$worker/token"
    [ -s "$lab_state/$worker/token" ] || { echo "no token for $worker: $(tail -n 2 "$log")" >&2; return 1; }
  done
}

lab_worker_address() {  # WORKER: its management address
  local entry address
  for entry in "${lab_workers[@]}"; do
    [ "${entry%% *}" = "$1" ] && { read -r _ address _ <<<"$entry"; echo "$address"; return; }
  done
}

# usage: lab_worker_up WORKER: its lava-worker, reaching the server by its
# management address. The worker's own /etc/default/tftpd-hpa, in its
# root, names its TFTP folder.
lab_worker_up() {
  local worker=$1 root
  root=$(lab_host_root "$worker") || return 1
  printf '%s\n' "# Made by tests/lab/up: $worker's TFTP folder." "TFTP_DIRECTORY=\"$lab_state/$worker/tftp\"" \
    >"$root/etc/default/tftpd-hpa" || return 1
  rm -rf "$lab_state/$worker/dispatcher"
  lab_worker_start "$worker"
}

# usage: lab_worker_start WORKER: starts its lava-worker, on the dispatcher
# folder that it keeps its jobs in (a worker started again finds its
# running jobs there).
lab_worker_start() {
  local worker=$1 token
  token=$(cat "$lab_state/$worker/token")
  # The token goes on the command line, as lava-worker's unit passes it;
  # it is a throwaway, made afresh on each start. Its timeouts are the
  # release's (tests/lab/release-RELEASE.sh).
  lab_spawn "$worker" "$worker" lava-worker --level INFO --log-file "$lab_state/$worker/lava-worker.log" \
    --url "$lab_url/" --ws-url "http://$lab_server_address:8001/ws/" "${lab_worker_flags[@]}" \
    --token "$token" --name "$worker" --worker-dir "$lab_state/$worker/dispatcher"
}

lab_worker_online() {  # WORKER: the server has it Online
  lab_in "$lab_switch" curl -sf "$lab_url/api/v0.2/workers/$1/" | grep -q '"state": *"Online"'
}
