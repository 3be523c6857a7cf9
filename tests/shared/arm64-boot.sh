# Debian's current arm64 cloud kernel, fetched and unpacked once, and one boot
# of it under qemu-system-aarch64: TCG, a CPU with live pointer
# authentication, the serial console to a file, a hard timeout. Sourced by
# the legs that boot arm64, after arm64-debs.sh and arm64_init.
# shellcheck shell=bash
. "$(dirname "${BASH_SOURCE[0]}")/preset-build.sh"

# usage: arm64_kernel: sets arm64_vmlinuz (and arm64_kernel_deb) or fails
# with a reason. The meta package names today's kernel; a stale list is
# fetched again once.
arm64_kernel() { arm64_locked _arm64_kernel "$@"; }
_arm64_kernel() {
  local pkg dir=$arm64_state/kernel
  pkg=$(arm64_depends_on linux-image-cloud-arm64)
  if [ -z "$pkg" ] || ! arm64_debs "$pkg" 2>/dev/null; then
    arm64_refresh && pkg=$(arm64_depends_on linux-image-cloud-arm64) && [ -n "$pkg" ] &&
      arm64_debs "$pkg" || { echo "cannot download Debian's arm64 kernel ($pkg)" >&2; return 1; }
  fi
  arm64_kernel_deb=${arm64_deb_files[0]}
  arm64_vmlinuz=$dir/vmlinuz-${pkg#linux-image-}
  [ -s "$arm64_vmlinuz" ] && return 0
  rm -rf "$dir/unpack" && mkdir -p "$dir/unpack" &&
    dpkg-deb --fsys-tarfile "$arm64_kernel_deb" | tar -x -C "$dir/unpack" --wildcards './boot/vmlinuz-*' &&
    mv "$dir/unpack"/boot/vmlinuz-* "$arm64_vmlinuz" && rm -rf "$dir/unpack" ||
    { echo "no vmlinuz in $arm64_kernel_deb" >&2; return 1; }
}

# usage: arm64_initramfs ROOT OUT: packs the folder ROOT as a gzipped
# initramfs, the same bytes for the same files.
arm64_initramfs() {
  (cd "$1" && find . | sort | cpio -o -H newc -R 0:0 --quiet | gzip -n -1) >"$2"
}

# usage: arm64_boot INITRAMFS APPEND LOG SECONDS: boots until the machine
# powers itself off, and says how long that took. A boot that runs out of
# time or a qemu that fails returns 1, with the reason on stderr.
arm64_boot() {
  local started=$SECONDS status
  rm -f "$3"
  # In the leg's own process group, which a stop signals whole.
  timeout --foreground "$4" qemu-system-aarch64 -M virt -accel tcg -cpu max,pauth-impdef=on -smp 1 -m 512 \
    -nodefaults -display none -monitor none -serial "file:$3" -no-reboot \
    -kernel "$arm64_vmlinuz" -initrd "$1" -append "$2" </dev/null >"$3.qemu" 2>&1
  status=$?
  echo "booted and powered off in $((SECONDS - started)) s (qemu status $status)"
  case $status in
    0) return 0 ;;
    124) echo "the boot timed out after $4 s (see $3)" >&2 ;;
    *) echo "qemu failed with status $status: $(tail -n 3 "$3.qemu")" >&2 ;;
  esac
  return 1
}

# usage: arm64_boots LIST SECONDS JOBS: the boots that LIST holds, one a
# line (INITRAMFS, APPEND, LOG and, where it is not arm64_vmlinuz, the
# KERNEL, tab-separated), JOBS at a time (xargs runs them), each with
# SECONDS to power off. Each leaves arm64_boot's
# console in LOG, its own line in LOG.boot, its reason in LOG.err and its
# status in LOG.status.
arm64_boots() {
  local list=$1 seconds=$2 jobs=$3
  # shellcheck disable=SC2016 # expanded by the boot's own shell
  tr '\n' '\0' <"$list" | xargs -0 -r -n 1 -P "$jobs" bash -c '
    . "$1" && IFS=$(printf "\t") read -r initramfs append log kernel <<<"$4" || exit 1
    arm64_vmlinuz=${kernel:-$2}
    arm64_boot "$initramfs" "$append" "$log" "$3" >"$log.boot" 2>"$log.err"
    echo "$?" >"$log.status"' boot "${BASH_SOURCE[0]}" "$arm64_vmlinuz" "$seconds"
}

# usage: arm64_teskel_install SOURCE_DIR DIR: teskel as an integrator
# installs it, from the aarch64 build (its init script too, which that
# preset turns on), and the double as the device's library, into DIR.
arm64_teskel_install() {
  rm -rf "$2" && mkdir -p "$2/usr/lib/aarch64-linux-gnu" &&
    DESTDIR=$2 cmake --install "$1/build/aarch64" --prefix /usr --component Unspecified >/dev/null &&
    cp -L "$1/build/aarch64/tests/double/libvarnel.so.2" "$2/usr/lib/aarch64-linux-gnu/libvarnel.so.2"
}
