# Debian's arm64 musl and musl-dev, unpacked once into build/arm64-musl/root
# for cmake/toolchains/aarch64-linux-musl.cmake: merged /usr (lib links to
# usr/lib, so that libc.so sits beside the crt files), and musl-gcc.specs
# pointed at the root. The program interpreter stays /lib/ld-musl-aarch64.so.1.
# Sourced after arm64-debs.sh and arm64_init; run on its own, it does both.
# shellcheck shell=bash

# usage: musl_arm64_root SOURCE_DIR: sets musl_arm64_root, or fails with a reason.
musl_arm64_root() { arm64_locked _musl_arm64_root "$@"; }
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
  # Its paths are the device's: /usr/include/..., -L/usr/lib/...
  sed -e "s| /usr/| $root/usr/|g" -e "s|-L/usr/|-L$root/usr/|g" "$specs" >"$root/musl-gcc.specs" ||
    return 1
  echo "${arm64_deb_files[*]##*/}" >"$root/.complete"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  source_dir=$(cd "$(dirname "$0")/../.." && pwd)
  . "$source_dir/tests/shared/arm64-debs.sh"
  arm64_init "$source_dir" && musl_arm64_root "$source_dir" && echo "$musl_arm64_root"
fi
