# Debian packages: sourced by the scripts. ensure_packages installs what is
# missing when it runs as root, and otherwise says what is missing.
# shellcheck shell=bash

build_packages=(cmake g++ make libgtest-dev binutils)
builders_packages=(g++-aarch64-linux-gnu qemu-user ninja-build dpkg-dev clang)
boot_packages=(g++-aarch64-linux-gnu qemu-system-arm cpio dpkg-dev)
musl_packages=(musl-tools g++-aarch64-linux-gnu qemu-user dpkg-dev)
init_packages=(g++-aarch64-linux-gnu qemu-system-arm qemu-user cpio dpkg-dev systemd)
# A LAVA instance: the server (with PostgreSQL), a worker and lavacli.
lava_packages=(lava-server lava-dispatcher lavacli postgresql qemu-system-arm qemu-user g++-aarch64-linux-gnu
  cpio dpkg-dev git iproute2 procps)
test_packages=(strace g++-aarch64-linux-gnu qemu-user clang-format clang-tidy cppcheck shellcheck
  systemd "${builders_packages[@]}" "${boot_packages[@]}" "${musl_packages[@]}" "${init_packages[@]}"
  "${lava_packages[@]}")
bench_packages=(valgrind musl-tools g++-aarch64-linux-gnu qemu-user dpkg-dev)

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
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
