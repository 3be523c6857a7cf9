# One file out of a Debian package, wherever its release puts it: Debian 12's
# busybox-static ships ./bin/busybox and insserv ./sbin/insserv, Debian 13's
# ./usr/bin/busybox and ./usr/sbin/insserv (merged /usr). Sourced by
# arm64-debs.sh and host-debs.sh.
# shellcheck shell=bash

# usage: deb_file DEB PATH OUT: the file that DEB installs as PATH (such as
# /bin/busybox), found at ./PATH or under ./usr in the package, copied to OUT
# with its mode. Fails with a reason.
deb_file() {
  local deb=$1 path=${2#/} out=$3 member unpack
  member=$(dpkg-deb --fsys-tarfile "$deb" | tar -t -f - | grep -xE "\./(usr/)?${path#usr/}" | head -n 1)
  [ -n "$member" ] || { echo "no /${path#usr/} nor /usr/${path#usr/} in $deb" >&2; return 1; }
  unpack=$out.unpack
  rm -rf "$unpack" && mkdir -p "$unpack" &&
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$unpack" -f - "$member" &&
    mv "$unpack/$member" "$out" && rm -rf "$unpack" || { echo "cannot take $member out of $deb" >&2; return 1; }
}
