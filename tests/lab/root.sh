# The lab's Debian roots: what every host of a lab runs (tests/lab/hosts.sh
# gives each host its own view of its lab's root), made by the suite under
# build/roots (tests/shared/debian-root.sh), so that nothing of the lab is
# installed on the machine. One root serves every host of a lab: each host
# writes only to an overlay of its own, and the root itself is never
# written once made. A lab runs one release's root, and with it that
# release's LAVA and labgrid; what differs between them is set in
# tests/lab/release-RELEASE.sh, and nowhere else:
#   lab_suites         the archive's suites the root takes packages from,
#                      its release first
#   lab_from           where the engines come from: "" (the release) or
#                      "/SUITE" (apt's PACKAGE/SUITE, so that the rest of
#                      the root stays the release's own)
#   lab_lava_version, lab_labgrid_version   what the root holds
# and the parts of the lab that differ with them.
#   lab_root_packages  what a root holds: LAVA's server with PostgreSQL, its
#                      dispatcher and lavacli; the workers' DHCP (dnsmasq-base:
#                      the program without its service), TFTP (tftpd-hpa, and
#                      mkimage for LAVA's tftp deploy), serial lines (socat,
#                      ser2net, and telnet, LAVA's connection) and PDUs
#                      (pdudaemon, pduclient); the boards' QEMU with its
#                      network ROMs and Debian's U-Boot for it; the lab's
#                      faults (nftables), the desk's curl, and labgrid with
#                      pytest
# Sourced by tests/lab/hosts.sh and tests/suite/prepare.
# shellcheck shell=bash

# The releases the suite runs a lab on; the first is the one a lab takes
# when none is named.
lab_releases=(bookworm trixie)

# usage: lab_release_set RELEASE: that release's settings, its root's
# packages among them; fails for a release the lab has none for.
lab_release_set() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  [ -f "$here/release-$1.sh" ] || { echo "the lab has no release $1 (it has: ${lab_releases[*]})" >&2; return 1; }
  lab_release=$1
  # What the release adds to the names of a lab's folders (build/lab,
  # /run/teskel-lab): nothing for the first, -RELEASE for the others, so
  # that labs of two releases can be up at once.
  lab_release_tag=
  [ "$1" = "${lab_releases[0]}" ] || lab_release_tag=-$1
  # shellcheck disable=SC1090
  . "$here/release-$1.sh"
  lab_root_packages=("lava-server$lab_from" postgresql "lava-dispatcher$lab_from" "lavacli$lab_from" git
    dnsmasq-base tftpd-hpa u-boot-tools socat ser2net telnet pdudaemon pdudaemon-client qemu-system-arm ipxe-qemu
    u-boot-qemu nftables iproute2 procps curl python3-yaml "python3-labgrid$lab_from" python3-pytest
    "${lab_root_packages_more[@]}")
}

# usage: lab_root_dir SOURCE_DIR: the root's folder
lab_root_dir() { echo "$1/build/roots/lab-$lab_release"; }
