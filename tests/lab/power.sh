# Each worker host's PDU: pdudaemon with its localcmdline driver, one
# outlet for each U-Boot board on that worker, its HTTP listener on the
# worker's management address (:16421). The outlets are wired in its
# configuration (STATE/WORKER/pdudaemon.conf): each outlet's on and off run
# tests/lab/board for the board plugged into it. The device dictionaries
# switch power with Debian's pduclient, over HTTP, whose request returns
# once the switch is done.
# shellcheck shell=bash

lab_pdu_port=16421

lab_pdu_name() { echo "pdu-$1"; }  # WORKER: its PDU's name

# usage: lab_power_up WORKER ADDRESS
lab_power_up() {
  local worker=$1 address=$2 name outlet on=() off=() config
  config=$lab_state/$worker/pdudaemon.conf
  while read -r name _ _ outlet _; do
    on+=("$outlet) exec $lab_here/board on $lab_run/$name ;;")
    off+=("$outlet) exec $lab_here/board off $lab_run/$name ;;")
  done < <(lab_worker_boards "$worker")
  # The outlet number is the driver's one %s.
  "${lab_env[@]}" python3 - "$config" "$address" "$lab_pdu_port" "$(lab_pdu_name "$worker")" \
    "case %s in ${on[*]} esac" "case %s in ${off[*]} esac" <<'PY' || return 1
import json, sys
config, address, port, pdu, on, off = sys.argv[1:]
settings = {
    "daemon": {"hostname": address, "port": int(port), "logging_level": "INFO", "listener": "http"},
    "pdus": {pdu: {"driver": "localcmdline", "cmd_on": on, "cmd_off": off}},
}
with open(config, "w") as f:
    json.dump(settings, f, indent=4)
    f.write("\n")
PY
  lab_spawn "$worker" "$worker-pdudaemon" pdudaemon --conf "$config" --loglevel INFO \
    --logfile "$lab_state/$worker/pdudaemon.log"
  lab_wait_for "$worker's pdudaemon" lab_listens "$worker" "$address:$lab_pdu_port"
}

# usage: lab_power_command WORKER ADDRESS OUTLET COMMAND [DELAY]: a device
# dictionary's power command for that outlet.
lab_power_command() {
  echo "pduclient --http --daemon $2 --hostname $(lab_pdu_name "$1") --port $3 --command $4${5:+ --delay $5}"
}
