# Debian packages: sourced by the scripts. ensure_packages installs what is
# missing when it runs as root, and otherwise says what is missing.
# shellcheck shell=bash

build_packages=(cmake g++ make libgtest-dev binutils)
builders_packages=(g++-aarch64-linux-gnu qemu-user ninja-build dpkg-dev clang)
boot_packages=(g++-aarch64-linux-gnu qemu-system-arm cpio dpkg-dev)
musl_packages=(musl-tools g++-aarch64-linux-gnu qemu-user dpkg-dev)
init_packages=(g++-aarch64-linux-gnu qemu-system-arm qemu-user cpio dpkg-dev systemd)
# The LAVA lab (tests/lab): the server (with PostgreSQL), its workers and
# lavacli; for the U-Boot boards, Debian's U-Boot for QEMU, what LAVA needs
# for a tftp deploy (tftpd-hpa's settings and in.tftpd, mkimage), the
# workers' DHCP server (dnsmasq-base: the program without its service),
# their boards' serial lines (socat, ser2net, and telnet, LAVA's connection)
# and their PDUs (pdudaemon, pduclient); for the lab's faults, nftables.
lava_packages=(lava-server lava-dispatcher lavacli postgresql qemu-system-arm qemu-user g++-aarch64-linux-gnu
  cpio dpkg-dev git iproute2 procps curl u-boot-qemu u-boot-tools tftpd-hpa dnsmasq-base socat ser2net telnet
  pdudaemon pdudaemon-client nftables)
# A labgrid lab (tests/labgrid): Debian's labgrid and pytest, and the
# lab's boards as the LAVA lab wires them.
labgrid_packages=(python3-labgrid python3-pytest qemu-system-arm qemu-user g++-aarch64-linux-gnu cpio dpkg-dev
  iproute2 procps u-boot-qemu tftpd-hpa dnsmasq-base socat ser2net pdudaemon pdudaemon-client)
analysis_packages=(clang-format clang-tidy cppcheck shellcheck python3)
bench_packages=(valgrind musl-tools g++-aarch64-linux-gnu qemu-user dpkg-dev)

# usage: leg_packages LEG: the packages that one leg of scripts/test needs,
# one a line (the build's among them).
leg_packages() {
  local extra=()
  case $1 in
  native) extra=(strace) ;;
  aarch64) extra=(g++-aarch64-linux-gnu qemu-user) ;;
  sanitize) extra=(strace) ;;
  musl) extra=("${musl_packages[@]}" strace) ;;
  builders) extra=("${builders_packages[@]}") ;;
  lava) extra=("${lava_packages[@]}") ;;
  labgrid) extra=("${labgrid_packages[@]}") ;;
  systemd) extra=("${boot_packages[@]}" systemd) ;;
  init) extra=("${init_packages[@]}") ;;
  analysis) extra=("${analysis_packages[@]}") ;;
  *) return 1 ;;
  esac
  printf '%s\n' "${build_packages[@]}" "${extra[@]}"
}

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ||
      printf '%s\n' "$pkg"
  done
}

ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root, so not installing these Debian packages: ${missing[*]}" >&2
    return 1
  fi
  echo "Installing Debian packages: ${missing[*]}"
  # The legs start the services they use themselves, in namespaces of their
  # own: none starts at install (tftpd-hpa's, ser2net's and pdudaemon's
  # would listen on every interface of the machine).
  local policy=/usr/sbin/policy-rc.d made=0 status
  if [ ! -e "$policy" ]; then
    printf '%s\n' '#!/bin/sh' '# scripts/packages.sh: no service starts while it installs.' 'exit 101' >"$policy" &&
      chmod 755 "$policy" && made=1
  fi
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  status=$?
  [ "$made" = 0 ] || rm -f "$policy"
  return "$status"
}
