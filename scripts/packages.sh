# Debian packages: sourced by the scripts. ensure_packages installs what is
# missing when it runs as root, and otherwise says what is missing. A package
# that apt cannot install (not in this release's archive, or its
# dependencies not to be had) keeps out only itself: the rest are installed,
# and apt's own reason for it is said, and kept for the legs that need it
# (packages_why).
# shellcheck shell=bash

build_packages=(cmake g++ make libgtest-dev binutils)
# The builders leg's models: Yocto's in python3; Buildroot's in GNU make,
# with rsync (its local site method) and systemctl (its preset-all).
builders_packages=(g++-aarch64-linux-gnu qemu-user ninja-build dpkg-dev clang python3 rsync systemd)
boot_packages=(g++-aarch64-linux-gnu qemu-system-arm cpio dpkg-dev)
musl_packages=(musl-tools g++-aarch64-linux-gnu qemu-user dpkg-dev)
init_packages=(g++-aarch64-linux-gnu qemu-system-arm qemu-user cpio dpkg-dev systemd)
# The LAVA lab (tests/lab) and the labgrid leg's lab run in a Debian root of
# their own (tests/lab/root.sh names what it holds): the machine has only
# what makes the root (mmdebstrap, with pasta for its network of its own),
# enters it (iproute2), and what the legs
# run outside it: the images (the cross compiler, qemu-user for the
# table's listing, cpio, dpkg-dev), the jobs (git, Python's yaml) and the
# checks (procps).
lava_packages=(mmdebstrap passt iproute2 procps qemu-user g++-aarch64-linux-gnu cpio dpkg-dev git python3-yaml)
labgrid_packages=(mmdebstrap passt iproute2 procps qemu-user g++-aarch64-linux-gnu cpio dpkg-dev python3-yaml)
# The unit's check: systemd-analyze, which looks up the unit's manual page
# with man.
unit_packages=(systemd man-db)
analysis_packages=(clang-format clang-tidy cppcheck shellcheck python3)
# The debian13 leg's Debian 13 root (tests/debian13/root.sh) holds what its
# legs need: the machine only makes it and enters it.
debian13_packages=(mmdebstrap passt)
# The debian leg's build roots (tests/debian/root.sh) hold what building
# the packages needs; the machine makes them, enters them in the suite's
# user namespace (newuidmap for an ordinary user), reads the packages, and
# boots the arm64 ones in Debian arm64 images (qemu-system-arm, cpio).
debian_packages=(mmdebstrap passt uidmap dpkg-dev qemu-system-arm cpio)
bench_packages=(valgrind musl-tools g++-aarch64-linux-gnu qemu-user dpkg-dev)

# usage: leg_packages LEG: the packages that one leg of scripts/test needs,
# one a line (the build's among them).
leg_packages() {
  local extra=()
  case $1 in
  native) extra=(strace "${unit_packages[@]}") ;;
  aarch64) extra=(g++-aarch64-linux-gnu qemu-user "${unit_packages[@]}") ;;
  sanitize) extra=(strace "${unit_packages[@]}") ;;
  musl) extra=("${musl_packages[@]}" strace) ;;
  builders) extra=("${builders_packages[@]}") ;;
  lava | lava-trixie) extra=("${lava_packages[@]}") ;;
  labgrid | labgrid-trixie) extra=("${labgrid_packages[@]}") ;;
  systemd) extra=("${boot_packages[@]}" systemd) ;;
  init) extra=("${init_packages[@]}") ;;
  analysis) extra=("${analysis_packages[@]}") ;;
  debian13) extra=("${debian13_packages[@]}") ;;
  debian) extra=("${debian_packages[@]}") ;;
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

# Where ensure_packages keeps apt's reason for each package it could not
# install, one "PACKAGE<tab>REASON" a line (scripts/test sets it; the legs'
# runs read it with package_why).
packages_why=${packages_why:-}

# usage: package_why PKG: apt's reason, as ensure_packages kept it, or nothing.
package_why() {
  [ -n "$packages_why" ] && [ -f "$packages_why" ] && awk -F '\t' -v p="$1" '$1 == p { print $2; exit }' "$packages_why"
}

# usage: package_refused PKG OUTPUT: says why apt would not install PKG, from
# its OUTPUT, and keeps the reason for the legs that need it.
package_refused() {
  local why
  why="apt says: $(apt_reason "$2")"
  [ "$why" != "apt says: " ] || why="apt says: nothing"
  echo "Cannot install $1: $why" >&2
  [ -z "$packages_why" ] || printf '%s\t%s\n' "$1" "$why" >>"$packages_why"
}

# usage: apt_reason OUTPUT: the lines of apt's output that say why (which
# package wants what, and its errors), joined.
apt_reason() {
  grep -E '^ *[^ ]+ : (Pre-)?Depends:|^ +(Pre-)?Depends:|^E: ' <<<"$1" | grep -vE '^E: (Unable to correct problems|Broken packages)' |
    sed 's/^ *//' | head -n 3 | paste -sd ';' | sed 's/;/; /g'
}

ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root, so not installing these Debian packages: ${missing[*]}" >&2
    echo "Root installs them with: apt-get install --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing Debian packages: ${missing[*]}"
  # The legs start what they use themselves, in namespaces of their own: no
  # service of a package installed here starts at install, and none is
  # left enabled that was not (see services_enabled).
  local policy=/usr/sbin/policy-rc.d made=0 status=0 before out pkg installable=() refused=()
  if [ ! -e "$policy" ]; then
    printf '%s\n' '#!/bin/sh' '# scripts/packages.sh: no service starts while it installs.' 'exit 101' >"$policy" &&
      chmod 755 "$policy" && made=1
  fi
  before=$(services_enabled)
  if ! out=$(apt-get update -qq 2>&1); then
    echo "apt-get update failed: $(apt_reason "$out")" >&2
    status=1
  fi
  # Each package asked of apt on its own first (a simulation, which takes
  # no lock and changes nothing): apt refuses a whole list for one package
  # it cannot install, and says why only on stdout.
  for pkg in "${missing[@]}"; do
    if out=$(apt-get install -s -qq --no-install-recommends "$pkg" 2>&1); then
      installable+=("$pkg")
    else
      refused+=("$pkg")
      package_refused "$pkg" "$out"
    fi
  done
  if [ "${#installable[@]}" -gt 0 ]; then
    # One install for the rest; should they not go together, each on its own.
    if ! out=$(DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${installable[@]}" 2>&1); then
      for pkg in "${installable[@]}"; do
        out=$(DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$pkg" 2>&1) && continue
        package_refused "$pkg" "$out"
        refused+=("$pkg")
      done
    fi
  fi
  [ "${#refused[@]}" -eq 0 ] || status=1
  services_as_before "$before"
  [ "$made" = 0 ] || rm -f "$policy"
  return "$status"
}

# usage: services_enabled: the links that enable a service at boot (systemd's
# .wants and .requires, sysvinit's rc.d start links, OpenRC's runlevels),
# one a line.
services_enabled() {
  find /etc/systemd/system /etc/rc[0-6S].d /etc/runlevels -type l \
    \( -path '*.wants/*' -o -path '*.requires/*' -o -path '/etc/rc*/S*' -o -path '/etc/runlevels/*' \) \
    2>/dev/null | sort
}

# usage: services_as_before BEFORE: disables what an install enabled that
# BEFORE (services_enabled's lines) did not, as an administrator would:
# systemctl disable, update-rc.d disable, rc-update del. Says which.
services_as_before() {
  local link name names=()
  while read -r link; do
    name=${link##*/}
    case $link in
    /etc/systemd/system/*) systemctl disable --quiet --no-reload "$name" 2>/dev/null || rm -f "$link" ;;
    /etc/rc*) name=${name#S[0-9][0-9]} && { update-rc.d "$name" disable >/dev/null 2>&1 || rm -f "$link"; } ;;
    /etc/runlevels/*) rc-update del "$name" >/dev/null 2>&1 || rm -f "$link" ;;
    esac
    [[ " ${names[*]} " == *" $name "* ]] || names+=("$name")
  done < <(comm -13 <(echo "$1") <(services_enabled))
  [ "${#names[@]}" -eq 0 ] || echo "Left disabled, as they were before the install: ${names[*]}"
}
