# Each worker host's board network: a bridge, boards0, that is the worker's
# lab network, at BOARD-NETWORK.1; each U-Boot board's NIC is a tap on it
# (QEMU's -netdev tap), and on it alone the worker runs
#   dnsmasq    DHCP alone (no DNS: --port=0), a fixed lease for each board's
#              MAC; --no-ping, as a new MAC's first lease would otherwise
#              wait 3 s for an echo that never comes;
#   tftpd-hpa  on BOARD-NETWORK.1:69, serving the worker's TFTP folder
#              (STATE/WORKER/tftp), which LAVA writes to: its lava-worker
#              sees that folder as TFTP_DIRECTORY in /etc/default/tftpd-hpa
#              (tests/lab/workers.sh).
# U-Boot's serverip is the worker's dispatcher_ip, that same address.
# shellcheck shell=bash

# usage: lab_board_network_up WORKER BOARD-NETWORK
lab_board_network_up() {
  local worker=$1 net=$2 name mac address hosts=()
  ip -n "$worker" link add boards0 type bridge forward_delay 0 &&
    ip -n "$worker" addr add "$net.1/24" dev boards0 &&
    ip -n "$worker" link set boards0 up || return 1
  while read -r name _ _ _ _ mac address; do
    # The board's NIC, as tests/lab/board gives it to QEMU.
    mkdir -p "$lab_run/$name" && printf '%s\n' "TAP=tap-$name" "MAC=$mac" >"$lab_run/$name/board" &&
      ip -n "$worker" tuntap add dev "tap-$name" mode tap &&
      ip -n "$worker" link set "tap-$name" master boards0 up || return 1
    hosts+=("--dhcp-host=$mac,$address")
  done < <(lab_worker_boards "$worker")
  mkdir -p "$lab_state/$worker/tftp" && chmod 755 "$lab_state/$worker" "$lab_state/$worker/tftp" || return 1
  lab_spawn "$worker" "$worker-dnsmasq" dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 \
    --interface=boards0 --bind-interfaces --no-ping --log-dhcp --log-facility=- \
    --dhcp-range="$net.100,$net.199,255.255.255.0,1h" "${hosts[@]}" \
    --dhcp-leasefile="$lab_state/$worker/dnsmasq.leases" --pid-file=
  lab_spawn "$worker" "$worker-tftpd" in.tftpd -L -v -s "$lab_state/$worker/tftp" -a "$net.1:69" -u tftp
}
