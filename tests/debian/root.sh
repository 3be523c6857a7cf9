# The debian leg's build roots: a clean Debian root of each release, as a
# buildd's chroot is, with what teskel's and the stand-in's packages need to
# build natively (amd64) and cross for arm64 (the host's C and C++
# libraries among them, as sbuild installs them: dpkg-shlibdeps reads their
# symbols), lintian, and what installing a package with maintainer scripts
# takes. Made by the suite with mmdebstrap
# (tests/shared/debian-root.sh) inside its user namespace
# (tests/shared/userns.sh), so that their files are the map's. Each build
# runs on an overlay of its own over the root, which it leaves as it was.
# Sourced by tests/debian/run and tests/suite/prepare.
# shellcheck shell=bash

debian_releases=(bookworm trixie)
debian_root_architectures=amd64,arm64
debian_build_packages=(build-essential debhelper cmake libgtest-dev crossbuild-essential-arm64
  libgtest-dev:arm64 libc6-dev:arm64 libstdc++6:arm64 lintian init-system-helpers)

# usage: debian_build_root_dir SOURCE_DIR RELEASE: the root's folder
debian_build_root_dir() { echo "$1/build/debian/roots/$2"; }
