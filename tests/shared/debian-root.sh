# Debian roots that the suite makes under build/ and runs programs in, so
# that what those programs need is never installed on the machine: made
# with mmdebstrap from Debian's archive (the release's updates and security
# archives with it), its downloads kept in a cache beside it. A root is
# made once and kept; it is made again only when its release, its
# architectures, its package list or the user namespace's map it was made
# in changes (a root's files belong to the ids of the map it was made in).
# mmdebstrap runs in a network of its own (tests/shared/netns.sh), as the
# root of the suite's user namespace, so that the root's files are the
# map's ids' and nothing of the machine's shapes it.
# A root is made in DIR.new and becomes DIR only once mmdebstrap has
# succeeded; DIR.made, written last, holds what it was made
# from, so that a root whose making was cut short is never used.
# shellcheck shell=bash

# usage: debian_root DIR RELEASE[,SUITE...] PACKAGE...: makes DIR, or keeps
# it; sets debian_root_said to what was done and why. Each SUITE is another
# suite of Debian's archive that the root's apt has (its backports, say); a
# PACKAGE named PACKAGE/SUITE is installed from there once the rest is in,
# as `apt-get install -t SUITE` installs it (its dependencies from there too
# where that has them). Fails with mmdebstrap's or apt's own reason on
# stderr. debian_root_architectures, if set, is mmdebstrap's --architectures
# (amd64,arm64, say: the first the root's own, the rest foreign to it).
debian_root() {
  local dir=$1 release=$2 made suite sources=() package include=() later=()
  local first=${release%%,*} more=
  shift 2
  for package in "$@"; do
    if [[ "$package" == */* ]]; then later+=("$package"); else include+=("$package"); fi
  done
  # Each release's downloads apart: apt's autoclean keeps only its own.
  local cache=${dir%/*}/cache/$first log=$dir.log wanted old
  local map
  map=$(awk '{ printf "%s%s:%s:%s", (NR > 1 ? "," : ""), $1, $2, $3 }' /proc/self/uid_map)
  wanted=$(printf 'release %s\n' "$release"
    [ -z "${debian_root_architectures:-}" ] || printf 'architectures %s\n' "$debian_root_architectures"
    printf 'map %s\n' "$map"
    printf 'network %s\n' "its own, through pasta"
    printf 'package %s\n' "$@" | sort -u)
  [[ "$release" != *,* ]] || more=${release#*,}
  for suite in "$first" "$first-updates" ${more//,/ }; do
    sources+=("deb http://deb.debian.org/debian $suite main")
  done
  sources+=("deb http://deb.debian.org/debian-security $first-security main")
  made=$(grep -E '^(release|architectures|map|network|package) ' "$dir.made" 2>/dev/null)
  if [ -d "$dir" ] && [ "$made" = "$wanted" ]; then
    debian_root_said="kept ($(sed -n 's/^made //p' "$dir.made"))"
    return 0
  fi
  if [ -z "$made" ]; then
    debian_root_said="made: there was none"
  elif [ "$(sed -n 's/^release //p' <<<"$made")" != "$release" ]; then
    debian_root_said="made again: its release was $(sed -n 's/^release //p' <<<"$made"), now $release"
  elif [ "$(grep '^map ' <<<"$made")" != "map $map" ]; then
    debian_root_said="made again: it was made for another user namespace's map ($(sed -n 's/^map //p' <<<"$made" |
      grep . || echo none), now $map)"
  elif [ "$(grep '^network ' <<<"$made")" != "$(grep '^network ' <<<"$wanted")" ]; then
    debian_root_said="made again: it was made in the machine's own network, now in a network of its own"
  elif [ "$(grep '^architectures ' <<<"$made")" != "$(grep '^architectures ' <<<"$wanted")" ]; then
    debian_root_said="made again: its architectures changed"
  else
    old=$(diff <(grep '^package ' <<<"$made") <(grep '^package ' <<<"$wanted") |
      sed -n 's/^< package /-/p; s/^> package /+/p' | paste -sd' ')
    debian_root_said="made again: its package list changed ($old)"
  fi
  type -P mmdebstrap >/dev/null || { echo "needs mmdebstrap (Debian's package mmdebstrap)" >&2; return 1; }
  rm -f "$dir.made" && rm -rf "$dir" "$dir.new" && mkdir -p "$cache" || return 1
  local started=$SECONDS status
  # Namespaces of its own (netns.sh): the mounts it makes in the root go
  # with it, whatever is still busy when it ends, and it reaches Debian's
  # archive but nothing of the machine's (a package that takes the first
  # free port takes PostgreSQL's own). Its hooks keep apt's downloads
  # (the ones still in the archive) in the cache, and set passwd up before
  # the packages: Debian 13's apt can unpack a package whose preinst adds
  # a user (adduser runs chfn) before PAM's modules are in, and chfn then
  # fails (a Debian 12 root's owfs-common: "chfn: PAM: Authentication
  # failure").
  local hooks=()
  for suite in $(printf '%s\n' "${later[@]}" | sed 's|.*/||' | sort -u); do
    hooks+=(--customize-hook="chroot \"\$1\" apt-get -qq -y --no-install-recommends install -t $suite $(
      printf '%s\n' "${later[@]}" | sed -n "s|/$suite\$||p" | paste -sd' ')")
  done
  local architectures=()
  [ -z "${debian_root_architectures:-}" ] || architectures=(--architectures="$debian_root_architectures")
  netns_run mmdebstrap --mode=root --variant=apt --skip=essential/unlink \
    "${architectures[@]}" \
    --include="$(IFS=,; echo "${include[*]}")" \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
    --setup-hook="sync-in $cache /var/cache/apt/archives/" \
    --essential-hook='APT_CONFIG=$MMDEBSTRAP_APT_CONFIG apt-get -qq -y --no-install-recommends -oDPkg::Chroot-Directory="$1" install passwd' \
    "${hooks[@]}" \
    --customize-hook='chroot "$1" apt-get -qq autoclean' \
    --customize-hook="sync-out /var/cache/apt/archives $cache" \
    "$first" "$dir.new" "${sources[@]}" >"$log" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    rm -rf "$dir.new"
    echo "mmdebstrap could not make the $release root (see $log): $(grep -E '^(E|W): ' "$log" |
      grep -vE 'apt-get .* failed$|umount|run_chroot|^E: (mmdebstrap|apt) failed' | head -n 2 | paste -sd' ')" >&2
    return 1
  fi
  mv "$dir.new" "$dir" &&
    { echo "$wanted"; echo "made $(date -u +%Y-%m-%dT%H:%MZ), $(du -sh "$dir" 2>/dev/null | cut -f1), in $((SECONDS - started)) s"; } \
      >"$dir.made" || return 1
  debian_root_said+=", $(sed -n 's/^made //p' "$dir.made")"
}
