# What goes wrong in a lab, done to the lab of tests/lab/up as it would
# happen to real hosts: a worker host's link to the server cut and healed
# (nftables on the worker host), the server's answers to a worker lost
# (nftables and ss on the server host), a board's outlet switched out of
# band (pduclient from the desk, as a lab engineer would). Sourced after
# hosts.sh, power.sh and workers.sh.
# shellcheck shell=bash

# usage: lab_cut WORKER: drops all traffic between that worker host and the
# server, both ways, as a link that goes down; lab_heal WORKER ends it.
lab_cut() {
  lab_in "$1" nft -f - <<NFT
table inet teskel_cut {
  chain out { type filter hook output priority 0; policy accept; ip daddr $lab_server_address drop; }
  chain in { type filter hook input priority 0; policy accept; ip saddr $lab_server_address drop; }
}
NFT
}
lab_heal() { lab_in "$1" nft delete table inet teskel_cut; }

# usage: lab_lose_answers WORKER SECONDS: for SECONDS, the server's web
# service takes what that worker sends but its answers never arrive: the
# server host drops its data segments to the worker (a segment that carries
# data and a FIN too: gunicorn closes as it answers), and lets ACKs, bare
# FINs and RSTs pass. Then it resets those connections, as when a web
# worker dies after its commit. Prints "DROPPED RESET": the segments
# dropped and the connections reset.
lab_lose_answers() {
  local worker=$1 seconds=$2 address dropped reset
  address=$(lab_worker_address "$worker")
  # A bare ACK or FIN, with the timestamps option, is 52 bytes.
  lab_in "$lab_server" nft -f - <<NFT || return 1
table inet teskel_lost {
  chain out {
    type filter hook output priority 0; policy accept;
    ip daddr $address tcp sport 8000 tcp flags & (syn | rst) == 0 ip length > 52 counter drop
  }
}
NFT
  sleep "$seconds"
  dropped=$(lab_in "$lab_server" nft list table inet teskel_lost | sed -n 's/.* counter packets \([0-9]*\) .*/\1/p')
  reset=$(lab_in "$lab_server" ss -K -tnH dst "$address" sport = :8000 2>/dev/null | grep -c .)
  lab_in "$lab_server" nft delete table inet teskel_lost
  echo "${dropped:-0} $reset"
}

# usage: lab_outlet WORKER OUTLET on|off: switches that outlet of the
# worker's PDU from the desk, out of LAVA's band.
lab_outlet() {
  lab_in "$lab_switch" pduclient --http --daemon "$(lab_worker_address "$1")" \
    --hostname "$(lab_pdu_name "$1")" --port "$2" --command "$3" >/dev/null
}

# usage: lab_worker_kill WORKER: KILLs that worker host's lava-worker alone:
# what it started (a running job's lava-run, in a group of its own) goes
# on. lab_worker_start starts it again.
lab_worker_kill() { lab_stop "$1" KILL; }
