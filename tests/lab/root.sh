# The lab's Debian root: what every host of the lab runs (tests/lab/hosts.sh
# gives each host its own view of it), made by the suite under build/roots
# (tests/shared/debian-root.sh), so that nothing of the lab is installed on
# the machine. One root serves every host: each host writes only to an
# overlay of its own, and the root itself is never written once made.
#   lab_release        the root's Debian release
#   lab_root_packages  what it holds: LAVA's server with PostgreSQL, its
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

lab_release=bookworm
lab_root_packages=(lava-server postgresql lava-dispatcher lavacli git dnsmasq-base tftpd-hpa u-boot-tools socat
  ser2net telnet pdudaemon pdudaemon-client qemu-system-arm ipxe-qemu u-boot-qemu nftables iproute2 procps curl
  python3-yaml python3-labgrid python3-pytest)

# usage: lab_root_dir SOURCE_DIR: the root's folder
lab_root_dir() { echo "$1/build/roots/lab-$lab_release"; }
