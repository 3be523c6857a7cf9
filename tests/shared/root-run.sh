# Runs a command inside a Debian root that the suite made (debian-root.sh),
# as a machine of that release would run it: in a mount namespace of its
# own (nothing it mounts reaches the machine's mount table, and all of it
# goes when the command ends), the root bind-mounted on itself and made the
# namespace's root (so that / is a mount point, as ip netns and unshare
# expect, and a user namespace can be made there), /proc and /sys fresh, the
# machine's /dev and /dev/pts, and a tmpfs of its own on /dev/shm, /run and
# /tmp. It shares the machine's network and its process table, unless
# root_run_isolated=1: then it has a process table and a network (loopback
# alone, and down) of its own, as a buildd's build has; in a user
# namespace, that is also what lets it mount /proc and /sys.
# shellcheck shell=bash

# usage: root_run ROOT [--bind DIR AT]... -- COMMAND...: COMMAND in ROOT, with
# each DIR of the machine bind-mounted at AT inside it (made if missing), and
# only what env -i leaves of the environment (HOME, PATH, TERM=dumb, and
# CI, TESKEL_REQUIRE_ALL if set). Its status is COMMAND's.
root_run() {
  local root=$1 binds=() isolated=()
  shift
  [ "${root_run_isolated:-}" != 1 ] || isolated=(--pid --fork --net)
  while [ "$1" = --bind ]; do binds+=("$2" "$3"); shift 3; done
  [ "$1" = -- ] && shift
  # shellcheck disable=SC2016 # expanded by the namespace's own shell
  unshare --mount --propagation private "${isolated[@]}" bash -c '
    set -e
    root=$1 isolated=$2 count=$3
    shift 3
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    # sysfs only in a network namespace that the user namespace owns: in
    # the network of the machine, shared, its /sys.
    mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
    # In a user namespace, /dev comes only with what is mounted under it.
    mount --rbind /dev "$root/dev"
    for dir in dev/shm run tmp; do mkdir -p "$root/$dir" && mount -t tmpfs -o mode=1777 tmpfs "$root/$dir"; done
    while [ "$count" -gt 0 ]; do
      mkdir -p "$root$2" && mount --bind "$1" "$root$2"
      shift 2
      count=$((count - 1))
    done
    # Where the root has umount (to let the machine go once it is in), the
    # root becomes the root of the mount namespace (pivot_root): a chrooted
    # process may not make a user namespace, as a run of the suite in the
    # root does. A build root without it is chrooted into.
    set +e
    if [ -x "$root/usr/bin/umount" ]; then
      cd "$root" && pivot_root . mnt && umount -l /mnt && cd / || exit 125
      exec "$@"
    fi
    exec chroot "$root" "$@"' root_run "$root" "${root_run_isolated:-0}" "$((${#binds[@]} / 2))" "${binds[@]}" \
    env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    ${CI:+CI=$CI} ${TESKEL_REQUIRE_ALL:+TESKEL_REQUIRE_ALL=$TESKEL_REQUIRE_ALL} "$@"
}
