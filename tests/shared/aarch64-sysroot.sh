# Builds, once, a throwaway aarch64 device sysroot as an image builder's
# staging folder looks: the cross C library and C++ runtime under
# usr/aarch64-linux-gnu, a bare libvarnel.so.2 (the test double, built on its
# own, with no development link) in usr/lib, and GoogleTest for the target
# (Debian's arm64 libgtest-dev, as a recipe's DEPENDS puts it there). Sourced
# by the legs that build against a device sysroot.
# shellcheck shell=bash

# usage: aarch64_sysroot SOURCE_DIR DIR GTEST_DEB   (prints nothing; fails with a reason)
aarch64_sysroot() {
  local source_dir=$1 dir=$2 gtest_deb=$3 lib
  lib=$dir/usr/lib/libvarnel.so.2
  if [ "$(cat "$dir/.complete" 2>/dev/null)" = "${gtest_deb##*/}" ] &&
    [ "$lib" -nt "$source_dir/tests/double/varnel_double.cpp" ]; then
    return 0
  fi
  rm -rf "$dir" && mkdir -p "$dir/usr/lib" || return 1
  cp -a /usr/aarch64-linux-gnu "$dir/usr/" || { echo "cannot copy the cross C library" >&2; return 1; }
  aarch64-linux-gnu-g++ -shared -fPIC -O2 -fno-exceptions -fno-rtti -I "$source_dir/src" \
    -Wl,-soname,libvarnel.so.2 -o "$lib" "$source_dir/tests/double/varnel_double.cpp" ||
    { echo "cannot build the sysroot's libvarnel.so.2" >&2; return 1; }
  dpkg-deb --fsys-tarfile "$gtest_deb" | tar -x -C "$dir" -f - ./usr/include ./usr/lib ||
    { echo "cannot unpack $gtest_deb into the sysroot" >&2; return 1; }
  echo "${gtest_deb##*/}" >"$dir/.complete"
}

# usage: aarch64_musl_sysroot SOURCE_DIR DIR MUSL_ROOT: the same for a musl
# toolchain: Debian's arm64 musl (tests/shared/musl-arm64.sh) with its specs
# pointed at DIR, and the double built against it as usr/lib/libvarnel.so.2.
aarch64_musl_sysroot() {
  local source_dir=$1 dir=$2 musl_root=$3 lib
  lib=$dir/usr/lib/libvarnel.so.2
  if [ "$(cat "$dir/.complete" 2>/dev/null)" = "$(cat "$musl_root/.complete")" ] &&
    [ "$lib" -nt "$source_dir/tests/double/varnel_double.cpp" ]; then
    return 0
  fi
  rm -rf "$dir" && mkdir -p "$dir" && cp -a "$musl_root/." "$dir/" &&
    sed "s|$musl_root/|$dir/|g" "$musl_root/musl-gcc.specs" >"$dir/musl-gcc.specs" ||
    { echo "cannot copy Debian's arm64 musl into $dir" >&2; return 1; }
  aarch64-linux-gnu-g++ -specs="$dir/musl-gcc.specs" -static-libstdc++ -shared -fPIC -O2 \
    -fno-exceptions -fno-rtti -I "$source_dir/src" -Wl,-soname,libvarnel.so.2 -o "$lib" \
    "$source_dir/tests/double/varnel_double.cpp" ||
    { echo "cannot build the musl sysroot's libvarnel.so.2" >&2; return 1; }
  cp "$musl_root/.complete" "$dir/.complete"
}
