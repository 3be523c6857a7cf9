# The debian13 leg's Debian root: a Debian 13 machine as a newcomer would set
# one up for teskel, made by the suite under build/roots
# (tests/shared/debian-root.sh) with what scripts/packages.sh installs for
# the legs it runs there, so that nothing of it is installed on the machine.
#   debian13_release        its release
#   debian13_legs           the legs it runs, as scripts/test runs them there
#   debian13_root_packages  what it holds: those legs' packages
# Sourced by tests/debian13/run and tests/suite/prepare, after
# scripts/packages.sh.
# shellcheck shell=bash

debian13_release=trixie
debian13_legs=(native aarch64 sanitize musl builders analysis)
mapfile -t debian13_root_packages < <(for leg in "${debian13_legs[@]}"; do leg_packages "$leg"; done | sort -u)

# usage: debian13_root_dir SOURCE_DIR: the root's folder
debian13_root_dir() { echo "$1/build/roots/machine-$debian13_release"; }
