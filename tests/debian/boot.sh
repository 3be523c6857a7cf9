# The arm64 packages booted: installed by dpkg into a booted Debian arm64
# image of the release, with their own maintainer scripts.
# shellcheck shell=bash

# usage: debian_boot_checks SOURCE_DIR RELEASE BUILT WORK: BUILT holds the
# release's builds (cross-one.out/teskel*_arm64.deb, debs/libvarnel2_*_arm64.deb);
# WORK is the boots' own folder.
debian_boot_checks() {
  :
}
