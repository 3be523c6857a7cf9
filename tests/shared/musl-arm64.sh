# Debian's arm64 musl and musl-dev, unpacked once into build/arm64-musl/root
# for cmake/toolchains/aarch64-linux-musl.cmake: merged /usr (lib links to
# usr/lib, so that libc.so sits beside the crt files), and musl-gcc.specs
# pointed at the root. The program interpreter stays /lib/ld-musl-aarch64.so.1.
# musl comes from the machine's own release (arm64_machine_release), as its
# cross compiler does, whichever release a leg's boards run. Sourced after
# arm64-debs.sh and arm64_init; run on its own, it does both.
# shellcheck shell=bash

# usage: musl_arm64_root SOURCE_DIR: sets musl_arm64_root, or fails with a reason.
musl_arm64_root() {
  local release=$arm64_release status
  arm64_use "$arm64_machine_release" || return 1
  arm64_locked _musl_arm64_root "$@"
  status=$?
  arm64_use "$release" || return 1
  return "$status"
}
_musl_arm64_root() {
  local root=$1/build/arm64-musl/root deb specs
  arm64_debs musl musl-dev || return 1
  musl_arm64_root=$root
  [ "$(cat "$root/.complete" 2>/dev/null)" = "${arm64_deb_files[*]##*/}" ] && return 0
  rm -rf "$root" && mkdir -p "$root/usr/lib" && ln -s usr/lib "$root/lib" || return 1
  for deb in "${arm64_deb_files[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$root" -f - ||
      { echo "cannot unpack $deb" >&2; return 1; }
  done
  specs=$(find "$root/usr/lib" -name musl-gcc.specs | head -n 1)
  [ -n "$specs" ] && [ -e "$root/usr/lib/aarch64-linux-musl/libc.so" ] ||
    { echo "Debian's arm64 musl-dev has no musl-gcc.specs or libc.so" >&2; return 1; }
  # Its paths are the device's, wherever a path starts: "-isystem
  # /usr/include/...", "-L/usr/lib/...", and the start files both as musl
  # 1.2.3 writes them ("%{!shared: /usr/lib/.../Scrt1.o}") and as 1.2.5 does
  # ("%{shared:;static-pie:/usr/lib/.../rcrt1.o; :/usr/lib/.../Scrt1.o}").
  # The program interpreter, /lib/ld-musl-aarch64.so.1, stays the device's.
  sed -E "s#(^|[^[:alnum:]_./-]|-[LI])/usr/#\1$root/usr/#g" "$specs" >"$root/musl-gcc.specs" || return 1
  local missed
  missed=$(sed "s#$root/usr/##g" "$root/musl-gcc.specs" | grep -o '[^[:space:]]*/usr/[^[:space:]]*' | head -n 1)
  [ -z "$missed" ] || { echo "$specs: a path the rewrite did not point at $root: $missed" >&2; return 1; }
  echo "${arm64_deb_files[*]##*/}" >"$root/.complete"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  source_dir=$(cd "$(dirname "$0")/../.." && pwd)
  . "$source_dir/tests/shared/arm64-debs.sh"
  arm64_init "$source_dir" && musl_arm64_root "$source_dir" && echo "$musl_arm64_root"
fi
