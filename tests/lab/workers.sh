# The worker hosts' lava-workers, and what the server holds of them: each
# worker with its name and token, its dispatcher settings
# (/etc/lava-server/dispatcher.d/WORKER.yaml: dispatcher_ip, the worker's
# address on its board network, which U-Boot takes as its serverip), and
# its devices: the emulated qemu board (qemu-board.jinja2) and the U-Boot
# boards (device type arm64-uboot.jinja2, each its uboot-board.jinja2 with
# its console and outlet), each tagged with its worker's name so that a job
# can ask for a worker's boards.
# shellcheck shell=bash

lab_devices=/etc/lava-server/dispatcher-config/devices

# usage: lab_register: the workers, device types and devices, on the server.
lab_register() {
  local entry worker address net name host type outlet port
  local log=$lab_state/register.log
  cp "$lab_here/arm64-uboot.jinja2" /etc/lava-server/dispatcher-config/device-types/ || return 1
  for entry in "${lab_workers[@]}"; do
    read -r worker address net <<<"$entry"
    printf '%s\n' "# Made by tests/lab/up on each start." "dispatcher_ip: $net.1" \
      >"/etc/lava-server/dispatcher.d/$worker.yaml" || return 1
    lab_manage workers add "$worker" >>"$log" 2>&1 ||
      { echo "cannot add the worker $worker: $(tail -n 2 "$log")" >&2; return 1; }
  done
  for type in qemu arm64-uboot; do
    lab_manage device-types add "$type" >>"$log" 2>&1 ||
      { echo "cannot add the device type $type: $(tail -n 2 "$log")" >&2; return 1; }
  done
  for entry in "${lab_boards[@]}"; do
    read -r name host type outlet port _ <<<"$entry"
    address=$(lab_worker_address "$host")
    if [ "$type" = qemu ]; then
      cp "$lab_here/qemu-board.jinja2" "$lab_devices/$name.jinja2"
    else
      sed -e "s|@CONSOLE@|telnet $address $port|" \
        -e "s|@RESET@|$(lab_power_command "$host" "$address" "$outlet" reboot 1)|" \
        -e "s|@ON@|$(lab_power_command "$host" "$address" "$outlet" on)|" \
        -e "s|@OFF@|$(lab_power_command "$host" "$address" "$outlet" off)|" \
        "$lab_here/uboot-board.jinja2" >"$lab_devices/$name.jinja2"
      printf '%s\n' "TAP=tap-$name" "MAC=$(lab_board_field "$name" 6)" >"$lab_run/$name/board"
    fi || return 1
    lab_manage devices add "$name" --device-type "$type" --worker "$host" --tags "$host" >>"$log" 2>&1 ||
      { echo "cannot add the $type device $name on $host: $(tail -n 2 "$log")" >&2; return 1; }
  done
}

lab_worker_address() {  # WORKER: its management address
  local entry
  for entry in "${lab_workers[@]}"; do
    [ "${entry%% *}" = "$1" ] && { read -r _ address _ <<<"$entry"; echo "$address"; return; }
  done
}

lab_board_field() {  # BOARD N: the Nth field of its row (1: its name)
  local entry
  for entry in "${lab_boards[@]}"; do
    [ "${entry%% *}" = "$1" ] && { awk -v n="$2" '{ print $n }' <<<"$entry"; return; }
  done
}

# usage: lab_worker_up WORKER: its lava-worker, reaching the server by its
# management address. The worker's own /etc/default/tftpd-hpa (a private
# mount for the worker's processes) names its TFTP folder.
lab_worker_up() {
  local worker=$1 token
  token=$(lab_manage workers details "$worker" 2>>"$lab_state/register.log" | sed -n 's/^token *: *//p')
  [ -n "$token" ] || { echo "no token for $worker: $(tail -n 2 "$lab_state/register.log")" >&2; return 1; }
  printf '%s\n' "# Made by tests/lab/up: $worker's TFTP folder." "TFTP_DIRECTORY=\"$lab_state/$worker/tftp\"" \
    >"$lab_state/$worker/tftpd-hpa"
  rm -rf "$lab_state/$worker/dispatcher"
  # The token goes on the command line, as lava-worker's unit passes it;
  # it is a throwaway, made afresh on each start.
  lab_spawn "$worker" "$worker" unshare --mount --propagation private sh -c \
    'mount --bind "$0" /etc/default/tftpd-hpa && exec "$@"' "$lab_state/$worker/tftpd-hpa" \
    lava-worker --level INFO --log-file "$lab_state/$worker/lava-worker.log" \
    --url "$lab_url/" --ws-url "http://$lab_server_address:8001/ws/" --ping-interval 1 --token "$token" \
    --name "$worker" --worker-dir "$lab_state/$worker/dispatcher"
}

lab_worker_online() {  # WORKER
  # Read whole: grep -q would close the pipe on lava-server mid-write.
  local details
  details=$(lab_manage workers details "$1" 2>/dev/null)
  grep -q '^state *: *Online' <<<"$details"
}
