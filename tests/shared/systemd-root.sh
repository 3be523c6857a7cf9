# A root for Debian's arm64 systemd as PID 1, booted from an initramfs:
# systemd and its dependencies unpacked once from Debian's packages, teskel
# installed by `cmake --install` from the aarch64 build, the double as the
# device's library, and the boot trimmed to what a test of teskel.service
# needs. Sourced after arm64-debs.sh and arm64-boot.sh, with arm64_init done.
# shellcheck shell=bash

# usage: systemd_base SOURCE_DIR DIR: systemd's closure (with busybox, for
# the test units' tools), unpacked into DIR. Fails with a reason.
systemd_base() {
  arm64_unpacked_root "$2" systemd dash base-files base-passwd busybox-static &&
    echo "systemd root: $arm64_root_summary"
}

# usage: systemd_root SOURCE_DIR BASE TESKEL ROOT: a copy of BASE ready to
# boot, with arm64_teskel_install's TESKEL folder laid over it (the unit not yet
# enabled) and tests/systemd's units and scripts in place.
systemd_root() {
  local source_dir=$1 base=$2 teskel=$3 root=$4 here=$1/tests/systemd unit script generator
  rm -rf "$root" && cp -a "$base" "$root" && rm "$root/.packages" &&
    cp -a "$teskel/." "$root/" || return 1
  # What maintainer scripts would have done, and what a first boot needs.
  cp "$root/usr/share/base-passwd/passwd.master" "$root/etc/passwd" &&
    cp "$root/usr/share/base-passwd/group.master" "$root/etc/group" &&
    echo 5e1f0c2d3b4a59687766554433221100 >"$root/etc/machine-id" &&
    ln -sf /lib/systemd/systemd "$root/sbin/init" &&
    mkdir -p "$root/run" "$root/proc" "$root/sys" "$root/dev" "$root/tmp" "$root/var/log/journal" &&
    rm -f "$root/etc/initrd-release" || return 1
  local units=$root/etc/systemd/system
  mkdir -p "$units"
  cp "$here"/*.target "$here"/*.service "$units/" &&
    for script in "$here"/teskel-*; do
      case $script in *.service | *.target) ;; *) install -m 755 "$script" "$root/usr/bin/" ;; esac
    done || return 1
  # Units this boot has no use for, and that would only slow it or complain.
  # The kernel's debug, tracing, config and fuse mounts go too, unless
  # systemd_kernel_mounts=keep: a real image has them, and each is one more
  # mount that a sandboxed unit's namespace pays for.
  local kernel_mounts="sys-kernel-debug.mount sys-kernel-tracing.mount sys-kernel-config.mount
    sys-fs-fuse-connections.mount"
  [ "${systemd_kernel_mounts:-}" = keep ] && kernel_mounts=""
  for unit in systemd-firstboot.service proc-sys-fs-binfmt_misc.automount \
    systemd-ask-password-console.path systemd-random-seed.service systemd-update-utmp.service \
    systemd-sysctl.service $kernel_mounts systemd-journal-flush.service \
    systemd-pstore.service systemd-hwdb-update.service systemd-tmpfiles-setup-dev.service \
    systemd-tmpfiles-setup.service systemd-boot-system-token.service; do
    ln -sf /dev/null "$units/$unit"
  done
  mkdir -p "$root/etc/systemd/system-generators"
  for generator in "$root"/lib/systemd/system-generators/*; do
    ln -sf /dev/null "$root/etc/systemd/system-generators/${generator##*/}"
  done
}

# usage: systemd_unit ROOT: the installed teskel.service's path
systemd_unit() {
  echo "$1/usr/lib/systemd/system/teskel.service"
}

# usage: systemd_enable ROOT UNIT...: enables each as its [Install] section
# says. The root holds teskel's init script too, and no update-rc.d for
# systemctl's SysV sync to call: only the unit is enabled.
systemd_enable() {
  local root=$1
  shift
  SYSTEMCTL_SKIP_SYSV=1 systemctl --root="$root" enable "$@" >/dev/null 2>&1
}

# usage: systemd_boot ROOT LOG [APPEND...]: packs ROOT and boots it with
# teskel-test.target as the goal; the marked lines ("@@...") go to LOG.lines.
systemd_boot() {
  local root=$1 log=$2
  shift 2
  arm64_initramfs "$root" "$log.cpio.gz" || { echo "cannot pack $root" >&2; return 1; }
  arm64_boot "$log.cpio.gz" \
    "console=ttyAMA0 panic=-1 rdinit=/lib/systemd/systemd systemd.unit=teskel-test.target systemd.show_status=0 $*" \
    "$log" 240 || return 1
  rm -f "$log.cpio.gz"
  tr -d '\r' <"$log" | grep '^@@' >"$log.lines"
  grep -qx '@@check done' "$log.lines" || { echo "the check unit never reported (see $log)" >&2; return 1; }
}
