# The suite's user namespace, which every step of scripts/test runs in:
# root inside, mapped onto 65536 ids of the machine that nothing else uses,
# so that a step that runs there as root can write only what those ids own
# (build/, which root gives them before the run), never the machine's
# files.
#   started by root: a 64K-aligned block picked as systemd-nspawn's
#     --private-users=pick picks one (between 524288 and 1878982656, owned
#     by no user or group, in no /etc/subuid or /etc/subgid range and in no
#     running namespace's map), kept in build/userns-base for the next run.
#     Root writes the maps itself: Debian 12's unshare maps only through
#     newuidmap, which holds root to /etc/subuid as well; Debian 13's
#     (util-linux 2.40 and later) writes them with --map-users.
#   started by an ordinary user: their own uid as 0 and their first
#     /etc/subuid and /etc/subgid blocks for the rest (unshare --map-auto,
#     through newuidmap and newgidmap, from Debian's uidmap).
# shellcheck shell=bash

userns_first=524288 userns_last=1878982656 userns_size=65536

# usage: userns_free BASE [kept]: whether BASE's block is free on this
# machine; a block the suite kept is its own, in use by its steps: only a
# user, a group or a subordinate range can take it from it.
userns_free() {
  local base=$1 end=$(($1 + userns_size))
  # Users and groups, the subordinate ranges, and every running namespace's
  # map (the initial one maps everything, so it is left out).
  getent passwd | awk -F: -v b="$base" -v e="$end" '$3 >= b && $3 < e { f = 1 } END { exit f }' &&
    getent group | awk -F: -v b="$base" -v e="$end" '$3 >= b && $3 < e { f = 1 } END { exit f }' &&
    cat /etc/subuid /etc/subgid 2>/dev/null |
    awk -F: -v b="$base" -v e="$end" 'NF >= 3 && $2 < e && $2 + $3 > b { f = 1 } END { exit f }' &&
    { [ "${2:-}" = kept ] || cat /proc/[0-9]*/uid_map /proc/[0-9]*/gid_map 2>/dev/null |
      awk -v b="$base" -v e="$end" '$3 != 4294967295 && $2 < e && $2 + $3 > b { f = 1 } END { exit f }'; }
}

# usage: userns_pick SOURCE_DIR: sets userns_base, the block the suite's
# namespace maps onto: the kept one while it is still free, else the first
# free one from a place that the source folder's path hashes to.
# scripts/test picks it before any step starts, so that every step of a
# run has the same.
userns_pick() {
  local kept=$1/build/userns-base base blocks tries
  # Already in a user namespace of 65536 ids (a Debian 13 root's run in the
  # debian13 leg, say): that namespace's own ids, all of them.
  if ! userns_initial; then
    userns_base=0
    return 0
  fi
  blocks=$(((userns_last - userns_first) / userns_size))
  if read -r base 2>/dev/null <"$kept" && [[ $base =~ ^[0-9]+$ ]] && userns_free "$base" kept; then
    userns_base=$base
    return 0
  fi
  base=$(($(cksum <<<"$1" | cut -d' ' -f1) % blocks))
  for ((tries = 0; tries < 64; tries++)); do
    if userns_free $((userns_first + base * userns_size)); then
      userns_base=$((userns_first + base * userns_size))
      mkdir -p "$1/build" && echo "$userns_base" >"$kept"
      return 0
    fi
    base=$(((base + 1) % blocks))
  done
  echo "no free block of $userns_size ids between $userns_first and $userns_last" >&2
  return 1
}

# usage: userns_initial: whether this process runs in the machine's own
# user namespace, which maps every id, not in one of the suite's.
userns_initial() {
  grep -qE '^ +0 +0 +4294967295$' /proc/self/uid_map
}

# usage: userns_why_not: why an ordinary user cannot make the namespace
# here (nothing, where they can), as a machine gets what is missing.
userns_why_not() {
  local user
  user=$(id -un)
  type -P newuidmap >/dev/null && type -P newgidmap >/dev/null ||
    { echo "needs newuidmap and newgidmap (root installs them: apt-get install uidmap)"; return; }
  grep -qE "^($user|$(id -u)):" /etc/subuid 2>/dev/null && grep -qE "^($user|$(id -u)):" /etc/subgid 2>/dev/null ||
    echo "needs subordinate ids for $user in /etc/subuid and /etc/subgid (root gives them: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user; useradd gives new users theirs)"
}

# usage: userns_run SOURCE_DIR COMMAND...: COMMAND as root in a new user
# namespace of the suite's (it makes nothing else of its own). Its status
# is COMMAND's.
userns_run() {
  local source_dir=$1
  shift
  if [ "$(id -u)" != 0 ]; then
    # Root inside: root's programs on its PATH (chroot, say).
    PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH unshare --user --map-auto --map-root-user -- "$@" &
    userns_pid=$!
    wait "$userns_pid"
    return
  fi
  userns_pick "$source_dir" || return 1
  local as_base=(setpriv --reuid="$userns_base" --regid="$userns_base" --clear-groups)
  # A folder above the tree that the block's ids cannot search (a checkout
  # under a 0700 folder, say): the child then has a mount namespace of its
  # own, with an open tmpfs over that folder and the tree bind-mounted back
  # at its own path, so that the namespace reaches the tree and nothing
  # else that the folder holds.
  local closed open=()
  # shellcheck disable=SC2016 # expanded by the probe's shell
  closed=$("${as_base[@]}" sh -c 'IFS=/; p=; for part in $1; do [ -n "$part" ] || continue
    p=$p/$part; [ -x "$p" ] || { echo "$p"; exit; }; done' probe "$source_dir")
  if [ -n "$closed" ]; then
    # shellcheck disable=SC2016 # expanded by the child
    open=(unshare --mount --propagation private sh -c 'keep=$(mktemp -d) && mount --bind "$0" "$keep" &&
      mount -t tmpfs -o mode=755 teskel-open "$1" && mkdir -p "$0" && mount --move "$keep" "$0" &&
      rmdir "$keep" && shift && exec "$@"' "$source_dir" "$closed")
  fi
  # util-linux 2.40 and later (Debian 13's unshare) write a map for root
  # themselves; Debian 12's go through newuidmap, which holds root to
  # /etc/subuid as well, so root writes the maps itself there.
  userns_way
  # The maps: the block, or, inside a namespace already, its own ids, each
  # range of its map as a range of the new one (the kernel maps a range only
  # onto one range of the parent's).
  local uid_map gid_map
  if [ "$userns_base" = 0 ]; then
    uid_map=$(awk '{ print $1, $1, $3 }' /proc/self/uid_map)
    gid_map=$(awk '{ print $1, $1, $3 }' /proc/self/gid_map)
  else
    uid_map="0 $userns_base $userns_size" gid_map="0 $userns_base $userns_size"
  fi
  if [ "$userns_unshare_maps" = 1 ]; then
    local maps=() line
    while read -r line; do maps+=("--map-users=${line// /:}"); done <<<"$uid_map"
    while read -r line; do maps+=("--map-groups=${line// /:}"); done <<<"$gid_map"
    "${open[@]}" unshare --user "${maps[@]}" -- "$@" &
    userns_pid=$!
    wait "$userns_pid"
    return
  fi
  # The child takes the block's first id before it makes the namespace,
  # so that once the maps are written it is the namespace's root, and
  # waits for them on a fifo that only root can write.
  local pipe pid status
  pipe=$(mktemp -d) && chmod 755 "$pipe" && mkfifo -m 644 "$pipe/go" || return 1
  # shellcheck disable=SC2016 # expanded by the child
  "${open[@]}" "${as_base[@]}" unshare --user -- sh -c 'read -r _ <"$0" && exec "$@"' "$pipe/go" "$@" &
  pid=$!
  userns_pid=$pid
  while [ "$(readlink "/proc/$pid/ns/user" 2>/dev/null)" = "$(readlink /proc/self/ns/user)" ] &&
    kill -0 "$pid" 2>/dev/null; do
    sleep 0.01
  done
  status=0
  echo "$uid_map" >"/proc/$pid/uid_map" && echo "$gid_map" >"/proc/$pid/gid_map" &&
    echo go >"$pipe/go" || status=1
  rm -rf "$pipe"
  [ "$status" -eq 0 ] || { kill "$pid" 2>/dev/null; wait "$pid"; return 1; }
  wait "$pid"
}

# usage: userns_suite SOURCE_DIR COMMAND...: COMMAND as root of the suite's
# namespace (userns_run), with a mount namespace and a process table of its
# own: every process of the run is in it, and goes when COMMAND ends
# (userns_setup says what that mount namespace holds). userns_pid is the
# process whose child COMMAND is, for a signal from outside. Its status is
# COMMAND's.
userns_suite() {
  local source_dir=$1
  shift
  # shellcheck disable=SC2016 # expanded by the namespace's shell
  userns_run "$source_dir" unshare --mount --propagation private --pid --fork --mount-proc --kill-child \
    bash -c '. "$0/tests/shared/userns.sh" && userns_setup "$0" && exec "$@"' "$source_dir" "$@"
}

# usage: userns_setup SOURCE_DIR: in the suite's mount namespace, what is
# the machine's and would be written stays apart from it: a /run of its own
# (ip netns's folder, the lab's sockets), build/tmp as /tmp and /var/tmp, a
# /dev/shm of its own, and HOME in build/home; and /dev/net/tun is the
# block's own node (userns_own_build) where the machine's is not open to
# the block's ids.
userns_setup() {
  local build=$1/build
  mount -t tmpfs -o mode=755,nosuid,nodev teskel-run /run && mkdir -m 1777 /run/lock && mkdir /run/netns &&
    ln -s /dev/shm /run/shm && mount -t tmpfs -o mode=1777,nosuid,nodev teskel-shm /dev/shm || return 1
  rm -rf "$build/tmp" && mkdir -p "$build/tmp" && chmod 1777 "$build/tmp" &&
    mount --bind "$build/tmp" /tmp && mount --bind "$build/tmp" /var/tmp || return 1
  if ! { : <>/dev/net/tun; } 2>/dev/null && [ -c "$build/userns/tun" ]; then
    mount --bind "$build/userns/tun" /dev/net/tun || return 1
  fi
  # git reads the checkout, which the machine's ids own.
  mkdir -p "$build/home" && printf '[safe]\n\tdirectory = %s\n' "$1" >"$build/home/.gitconfig" || return 1
  export HOME=$build/home TMPDIR=/tmp
  unset XDG_RUNTIME_DIR
}

# usage: userns_own_build SOURCE_DIR: as the machine's root, before the run:
# build/ becomes the block's. A Debian root that the suite made for another
# map is removed (its files are another map's ids; the step that makes it
# says why it makes it again); whatever else under build/ another map's
# ids or the machine's own own is given to the block's, id for id
# (userns-shift.py). Where the block's ids cannot open the machine's
# /dev/net/tun (no udev made it 0666), build/userns/tun is a node of the
# same device that only the block's root can open.
userns_own_build() {
  local source_dir=$1 build=$1/build made root
  userns_pick "$source_dir" && mkdir -p "$build" || return 1
  while read -r made; do
    root=${made%.made}
    [ -d "$root" ] && grep -q '^map ' "$made" && ! grep -qx "map 0:$userns_base:$userns_size" "$made" &&
      rm -rf "$root" "$root.new"
  done < <(find "$build" -maxdepth 4 -name '*.made' 2>/dev/null)
  # (Only what is not the block's: a log that root wrote, say.)
  find "$build" -xdev \( ! -uid "$userns_base" ! -uid +"$userns_base" -o -uid +$((userns_base + userns_size - 1)) \
    -o ! -gid "$userns_base" ! -gid +"$userns_base" -o -gid +$((userns_base + userns_size - 1)) \) -print0 |
    python3 "$source_dir/tests/shared/userns-shift.py" "$userns_base" "$userns_size" || return 1
  mkdir -p "$build/userns" && chown "$userns_base:$userns_base" "$build/userns" || return 1
  # (In a user namespace already, no node can be made: the legs that need
  # one say so.)
  if ! setpriv --reuid="$userns_base" --regid="$userns_base" --clear-groups sh -c ': <>/dev/net/tun' 2>/dev/null; then
    [ -c "$build/userns/tun" ] && [ "$(stat -c %t:%T:%u "$build/userns/tun")" = "a:c8:$userns_base" ] || {
      rm -f "$build/userns/tun" && mknod -m 600 "$build/userns/tun" c 10 200 &&
        chown "$userns_base:$userns_base" "$build/userns/tun"
    } 2>/dev/null || rm -f "$build/userns/tun"
  else
    rm -f "$build/userns/tun"
  fi
}

# usage: userns_way: sets userns_how to how userns_run makes the namespace
# here, and the ids it maps, for the run's first line; and
# userns_unshare_maps to 1 where root's unshare writes the maps itself.
# shellcheck disable=SC2034 # userns_how is the caller's
userns_way() {
  local version
  version=$(unshare --version | sed -nE 's/.* ([0-9]+)\.([0-9]+).*/\1 \2/p')
  userns_unshare_maps=0
  if [ "$(id -u)" != 0 ]; then
    userns_how="$(id -un)'s own uid and subordinate ids, through newuidmap (unshare --map-auto --map-root-user)"
  elif [ "${version% *}" -gt 2 ] || { [ "${version% *}" -eq 2 ] && [ "${version#* }" -ge 40 ]; }; then
    userns_unshare_maps=1
    userns_how="ids $userns_base-$((userns_base + userns_size - 1)), mapped by unshare --map-users (util-linux $(tr ' ' . <<<"$version"))"
  else
    userns_how="ids $userns_base-$((userns_base + userns_size - 1)), mapped by root for the child (util-linux $(tr ' ' . <<<"$version"))"
  fi
}

# usage: userns_ready SOURCE_DIR: whether the suite's namespace can be made
# here; userns_why says why not, and how a machine gets what is missing.
# Started by root, build/ is given to the namespace first
# (userns_own_build).
userns_ready() {
  userns_why=
  if [ "$(id -u)" = 0 ]; then
    userns_own_build "$1" || userns_why="cannot have build/ given to it"
  else
    userns_why=$(userns_why_not)
  fi
  [ -z "$userns_why" ]
}

# usage: userns_enter SOURCE_DIR COMMAND...: COMMAND in the suite's
# namespace (userns_suite), marked as inside it (TESKEL_SUITE_NAMESPACE); a
# TERM or an INT from outside is passed on to it, to act on as its own (a
# Ctrl-C reaches it from the terminal as well). Its status is COMMAND's.
userns_enter() {
  local status
  trap '[ -z "${userns_pid:-}" ] || pkill -TERM -P "$userns_pid" 2>/dev/null' TERM INT
  TESKEL_SUITE_NAMESPACE=$1 userns_suite "$@"
  status=$?
  while [ -n "${userns_pid:-}" ] && kill -0 "$userns_pid" 2>/dev/null; do
    wait "$userns_pid"
    status=$?
  done
  trap - TERM INT
  return "$status"
}

# usage: userns_root_why [WHAT]: why a step cannot run here, where it needs
# root of the suite's namespace (WHAT for) and is not (nothing, where it
# is); fails where it says something.
userns_root_why() {
  [ "$(id -u)" != 0 ] || return 0
  echo "needs root of the suite's user namespace${1:+ ($1)}, which ${TESKEL_USERNS_WHY:-scripts/test makes}"
  return 1
}

# usage: userns_tun_why [WHAT]: the same, where a step needs /dev/net/tun
# (WHAT for).
userns_tun_why() {
  ! { : <>/dev/net/tun; } 2>/dev/null || return 0
  echo "needs a /dev/net/tun that the suite's user namespace can open${1:+, $1} (udev makes it 0666, by Debian's 50-udev-default.rules; root can: chmod 0666 /dev/net/tun)"
  return 1
}
