# The board image that runs teskel's ptest on the booted kernel: a small
# initramfs with the aarch64 teskel and its ptest installed by
# `cmake --install` (the aarch64 preset sets TESKEL_PTEST=ON), the aarch64
# double as the device's libvarnel.so.2 in the loader's default path (no
# LD_LIBRARY_PATH), the C++ runtime of the cross toolchain, the newer of
# its C library and the release's, Debian's arm64 strace for the call-order
# and fault-table cases, busybox, and the musl teskel beside the glibc
# one: the aarch64-musl build under /opt/musl, musl's loader and libc.so
# beside glibc's, the musl double in /usr/lib, where only musl's loader
# looks, and /opt/musl/ptest/run-ptest, which runs the same table against
# it. Sourced after arm64-debs.sh, arm64-boot.sh and musl-arm64.sh, and
# arm64_init.
# shellcheck shell=bash

# usage: ptest_image_inputs SOURCE_DIR LOG_DIR: downloads what the image
# holds and brings both aarch64 builds up to date. Fails with a reason.
ptest_image_inputs() {
  local source_dir=$1 logs=$2
  arm64_debs busybox-static || return 1
  ptest_busybox_deb=${arm64_deb_files[0]}
  # strace and the libraries it needs, as Debian's arm64 packages have them.
  local packages
  mapfile -t packages < <(arm64_closure strace)
  [ "${#packages[@]}" -gt 0 ] || { echo "cannot resolve Debian's arm64 strace" >&2; return 1; }
  arm64_debs "${packages[@]}" || return 1
  ptest_strace_debs=("${arm64_deb_files[@]}")
  # The image's C library is the newer of the release's (in strace's
  # closure) and the cross toolchain's: the release's own programs (its
  # strace) need the release's, and what the machine builds needs its
  # toolchain's (a Debian 13 machine's, on a Debian 12 board).
  local deb cross_glibc release_glibc=
  cross_glibc=$(dpkg-query -W -f='${Version}' libc6-arm64-cross 2>/dev/null)
  for deb in "${ptest_strace_debs[@]}"; do
    [ "$(dpkg-deb -f "$deb" Package)" = libc6 ] && release_glibc=$(dpkg-deb -f "$deb" Version)
  done
  ptest_cross_glibc=1
  if [ -n "$release_glibc" ] &&
    { [ -z "$cross_glibc" ] || ! dpkg --compare-versions "${cross_glibc%%-*}" gt "${release_glibc%%-*}"; }; then
    ptest_cross_glibc=
  fi
  preset_build "$source_dir" "$logs/build.log" aarch64 || return 1
  musl_arm64_root "$source_dir" || return 1
  preset_build "$source_dir" "$logs/build-musl.log" aarch64-musl
}

# usage: ptest_image SOURCE_DIR ROOT INIT [TESKEL]: lays the image out in
# ROOT with INIT as its /init. TESKEL, if given, is installed in place of
# both teskels (a faulty one, to show that its cases fail).
ptest_image() {
  local source_dir=$1 root=$2 init=$3 fake=${4:-}
  local aarch64=$source_dir/build/aarch64 musl=$source_dir/build/aarch64-musl cross=/usr/aarch64-linux-gnu/lib
  # Merged /usr, as Debian 13's packages ship their files there: a
  # release's libc lands beside its strace, whichever folder its packages
  # name.
  rm -rf "$root" && mkdir -p "$root/usr/bin" "$root/usr/sbin" "$root/usr/lib/aarch64-linux-gnu" &&
    ln -s usr/bin "$root/bin" && ln -s usr/sbin "$root/sbin" && ln -s usr/lib "$root/lib" || return 1
  deb_file "$ptest_busybox_deb" /bin/busybox "$root/bin/busybox" || return 1
  cp -L "$cross/libstdc++.so.6" "$cross/libgcc_s.so.1" "$root/lib/aarch64-linux-gnu/" &&
    DESTDIR=$root cmake --install "$aarch64" --prefix /usr >"$root.install.log" &&
    cp -L "$aarch64/tests/double/libvarnel.so.2" "$root/usr/lib/aarch64-linux-gnu/libvarnel.so.2" &&
    install -m 755 "$init" "$root/init" || { echo "cannot lay out the image" >&2; return 1; }
  # musl's loader is its libc.so, laid out as Debian's musl lays it out.
  mkdir -p "$root/usr/lib/aarch64-linux-musl" "$root/opt/musl/ptest/lib" &&
    cp -L "$musl_arm64_root/usr/lib/aarch64-linux-musl/libc.so" "$root/usr/lib/aarch64-linux-musl/" &&
    ln -s /usr/lib/aarch64-linux-musl/libc.so "$root/lib/ld-musl-aarch64.so.1" &&
    DESTDIR=$root cmake --install "$musl" --prefix /opt/musl >"$root.install-musl.log" &&
    cp -L "$musl/tests/double/libvarnel.so.2" "$root/usr/lib/libvarnel.so.2" &&
    cp -L "$musl/tests/double/libvarnel.so.2" "$root/opt/musl/ptest/lib/" &&
    cp "$musl/tests/errno-texts/errno-texts" "$root/opt/musl/ptest/" &&
    install -D -m 755 "$musl/bench/floor" "$root/opt/musl/ptest/bench/floor" ||
    { echo "cannot lay out musl's part of the image" >&2; return 1; }
  local deb
  for deb in "${ptest_strace_debs[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$root" -f - ||
      { echo "cannot unpack $deb" >&2; return 1; }
  done
  # The C library, where the cross toolchain's is the newer
  # (ptest_image_inputs), over the release's.
  if [ -n "$ptest_cross_glibc" ]; then
    cp "$cross/ld-linux-aarch64.so.1" "$root/lib/" &&
      cp -L "$cross/libc.so.6" "$cross/libm.so.6" "$root/lib/aarch64-linux-gnu/" || return 1
  fi
  rm -rf "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/lintian"
  ptest_run_ptest=$(cd "$root" && find . -path '*/teskel/ptest/run-ptest' | head -n 1)
  ptest_run_ptest=${ptest_run_ptest#.}
  [ -n "$ptest_run_ptest" ] || { echo "cmake --install put no ptest in the image (see $root.install.log)" >&2; return 1; }
  # The same table against the musl teskel, its double and its error texts
  # (and the start-up benchmark against the musl floor, with the glibc timer),
  # from the glibc-built black-box program: there is no musl C++ library.
  printf '%s\n' '#!/bin/sh' \
    "# teskel's black-box cases against the musl teskel under /opt/musl." \
    "exec ${ptest_run_ptest%/run-ptest}/teskel_blackbox --ptest --teskel=/opt/musl/bin/teskel \\" \
    '  --double-dir=/opt/musl/ptest/lib --errno-texts=/opt/musl/ptest/errno-texts' \
    >"$root/opt/musl/ptest/run-ptest" && chmod 755 "$root/opt/musl/ptest/run-ptest" || return 1
  if [ -n "$fake" ]; then
    install -m 755 "$fake" "$root/usr/bin/teskel" && install -m 755 "$fake" "$root/opt/musl/bin/teskel" || return 1
  fi
}

# usage: ptest_table SOURCE_DIR OUT: the table's cases, as the aarch64
# black-box program lists them, in the names its ptest lines use
# (SUITE.NAME), sorted, one a line.
ptest_table() {
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$1/build/aarch64/tests/blackbox/teskel_blackbox" --gtest_list_tests |
    awk '/^[^ ]/ { suite = $1; next } { print suite $1 }' | sort >"$2"
}

# usage: ptest_wrap WRAPPER FILE...: each FILE of an image moved aside to
# FILE.real and WRAPPER put in its place (a wrapper runs "$0.real").
ptest_wrap() {
  local wrapper=$1 file
  shift
  for file in "$@"; do
    mv "$file" "$file.real" && install -m 755 "$wrapper" "$file" || return 1
  done
}
