# Each U-Boot board's serial line, and the worker host's ser2net that
# serves it. The line is a pty that a socat holds for as long as the lab is
# up, as a USB serial adapter stays when its board powers off: its link
# RUN/BOARD/tty is the adapter's device, and each power-on's QEMU connects
# to RUN/BOARD/console.sock (tests/lab/board). ser2net (one a worker,
# STATE/WORKER/ser2net.yaml) serves each line as a telnet port on the
# worker's management address; LAVA's connection_command is
# `telnet ADDRESS PORT`.
# shellcheck shell=bash

# ser2net's accepter for each line: telnet, as LAVA's connection_command
# speaks it (a labgrid lab takes telnet(rfc2217), RFC 2217 over telnet).
lab_accepter=${lab_accepter:-telnet}

# usage: lab_console_up WORKER ADDRESS
lab_console_up() {
  local worker=$1 address=$2 name port config
  config=$lab_state/$worker/ser2net.yaml
  printf '%s\n' '%YAML 1.1' '---' "# Made by tests/lab/up: one telnet port for each board's serial line." >"$config"
  while read -r name _ _ _ port _; do
    mkdir -p "$lab_run/$name" || return 1
    # -t0: what LAVA types after the board is gone stays in the line and
    # goes to no dead connection (tests/lab/board drains it at power-on).
    # link= would go with the first connection that ends, unless
    # unlink-close=0.
    lab_spawn "$worker" "$name-line" socat -d -d -t0 \
      "PTY,link=$lab_run/$name/tty,unlink-close=0,raw,echo=0" \
      "UNIX-LISTEN:$lab_run/$name/console.sock,fork,max-children=1,unlink-early"
    printf '%s\n' "connection: &$name" "  accepter: $lab_accepter,tcp,$address,$port" \
      "  connector: serialdev,$lab_run/$name/tty,115200n81,local" "  options:" \
      "    kickolduser: true" >>"$config"
  done < <(lab_worker_boards "$worker")
  while read -r name _; do
    lab_wait_for "$name's serial line" lab_in "$worker" test -S "$lab_run/$name/console.sock" -a -e "$lab_run/$name/tty" || return 1
  done < <(lab_worker_boards "$worker")
  # -u: no lock files under /var/lock.
  lab_spawn "$worker" "$worker-ser2net" ser2net -n -u -c "$config" -P "$lab_state/$worker/ser2net.pid"
  while read -r name _ _ _ port _; do
    lab_wait_for "$worker's ser2net port for $name" lab_listens "$worker" "$address:$port" || return 1
  done < <(lab_worker_boards "$worker")
}
