# A network of its own for a command that downloads (mmdebstrap making a
# root): it reaches Debian's archive, but nothing of the machine's own, so
# that no port, daemon or address of the machine's can shape what it makes
# (a package's maintainer script that picks the first free port, say).
# shellcheck shell=bash

# usage: netns_run COMMAND...: COMMAND as root in network, mount, pid, ipc
# and uts namespaces of its own, whose one way out is pasta (Debian's
# passt package) attached to its network namespace: it reaches hosts
# elsewhere (deb.debian.org, the DNS servers of /etc/resolv.conf) from the
# machine's own address, but no address of the machine's (loopback, its
# interfaces', broadcast, multicast), so no port that the machine listens
# on, TCP or UDP. Works as root of a user namespace (pasta joins the
# network namespace only, so COMMAND keeps the caller's map of ids). pasta
# runs in COMMAND's process table and goes when COMMAND ends. Its status is
# COMMAND's, or 125 when the namespaces or pasta could not be set up.
netns_run() {
  local dir pid status tmp ready_r ready_w go_r go_w in conf made=
  type -P pasta >/dev/null || { echo "netns_run: no pasta (root installs it: apt-get install passt)" >&2; return 125; }
  dir=$(mktemp -d) || return 125
  # What the caller's network namespace (the machine's) holds as its own,
  # for rules in the new one that refuse it: the new one's own addresses
  # (loopback, and pasta's copy of the interface's) come first, from its
  # table local, so they still work there.
  if ! { ip -4 -o route show table local && ip -6 -o route show table local; } |
    awk '$1 == "local" || $1 == "broadcast" || $1 == "anycast" { print $2 }
      END { print "224.0.0.0/4"; print "255.255.255.255"; print "ff00::/8" }' >"$dir/refused"; then
    rm -rf "$dir"
    return 125
  fi
  # A resolver on the machine's loopback (systemd-resolved's 127.0.0.53, a
  # dnsmasq) is out of reach there, and this pasta forwards no query to one
  # (only with the gateway mapped onto the machine's loopback, all of it):
  # the namespace's /etc/resolv.conf then names the others of its own, or
  # else systemd-resolved's upstream ones.
  if grep -qE '^[[:space:]]*nameserver[[:space:]]+(127\.|::1\>)' /etc/resolv.conf 2>/dev/null; then
    for conf in /etc/resolv.conf /run/systemd/resolve/resolv.conf ""; do
      if [ -z "$conf" ]; then
        echo "netns_run: /etc/resolv.conf names no resolver but the machine's own, out of reach of the namespace" >&2
        rm -rf "$dir"
        return 125
      fi
      awk '$1 == "nameserver" && ($2 ~ /^127\./ || $2 == "::1") { next } $1 == "nameserver" { n++ } { print }
        END { exit !n }' "$conf" >"$dir/resolv.conf" 2>/dev/null && break
    done
  fi
  # Two pipes from fifos that go once opened: the child says on one that
  # its namespaces are there, and waits on the other for the word that
  # pasta is; either end's death closes them, so that the other stops too.
  mkfifo "$dir/ready" "$dir/go" || { rm -rf "$dir"; return 125; }
  # shellcheck disable=SC2094 # each fifo's two ends, on purpose
  exec {tmp}<>"$dir/ready" {ready_r}<"$dir/ready" {ready_w}>"$dir/ready" {tmp}>&-
  # shellcheck disable=SC2094 # each fifo's two ends, on purpose
  exec {tmp}<>"$dir/go" {go_r}<"$dir/go" {go_w}>"$dir/go" {tmp}>&-
  # The child is the new process table's first process: it stays as its
  # init until COMMAND ends, so that pasta and whatever else is left there
  # goes with it. It runs in the background, with the caller's stdin (not
  # bash's /dev/null for a job of a shell without job control).
  exec {in}<&0
  # shellcheck disable=SC2016 # expanded by the child
  unshare --net --mount --pid --fork --ipc --uts --mount-proc --kill-child bash -c '
    dir=$1 ready=$2 go=$3; shift 3
    ip link set lo up || exit 125
    while read -r to; do
      if [[ $to == *:* ]]; then ip -6 rule add to "$to" prohibit; else ip -4 rule add to "$to" prohibit; fi || exit 125
    done <"$dir/refused"
    [ ! -e "$dir/resolv.conf" ] || mount --bind "$dir/resolv.conf" /etc/resolv.conf || exit 125
    echo ready >&"$ready" && exec {ready}>&- || exit 125
    read -r word <&"$go" && [ "$word" = go ] || exit 125
    exec {go}<&-
    # Multicast goes by the local table, before any rule: none, then.
    ip -6 route flush table local type multicast || exit 125
    "$@"
    status=$?
    exit "$status"' netns "$dir" "$ready_w" "$go_r" "$@" {ready_r}<&- {go_w}>&- <&"$in" {in}<&- &
  pid=$!
  exec {ready_w}>&- {go_r}<&- {in}<&-
  if ! read -r _ <&"$ready_r"; then
    echo "netns_run: the namespaces could not be made" >&2
  # No port is forwarded either way (-t, -u, -T, -U none), and the gateway's
  # address is the gateway's, not the machine's loopback (--no-map-gw).
  # pasta gives up its capabilities before it opens the namespace, so the
  # shell opens it for it.
  elif ! nsenter --pid="/proc/$pid/ns/pid_for_children" -- pasta --quiet --config-net --no-map-gw \
    -t none -u none -T none -U none --netns /proc/self/fd/3 3<"/proc/$pid/ns/net" 2>"$dir/pasta.log"; then
    echo "netns_run: pasta failed:" >&2
    grep -v '^Failed to send .* to syslog' "$dir/pasta.log" | sed 's/^/  /' >&2
  else
    echo go >&"$go_w" && made=1
  fi
  exec {ready_r}<&- {go_w}>&-
  wait "$pid"
  status=$?
  rm -rf "$dir"
  [ -n "$made" ] || return 125
  return "$status"
}
