# Downloads Debian's arm64 packages without touching the build machine's own
# dpkg set-up: a private apt state for each Debian release (its own sources,
# lists, an empty status file, the cache) under build/arm64-apt/RELEASE. The
# package lists are fetched once and refreshed only when a download no
# longer finds its file (the security archive keeps only the newest kernel:
# see arm64_refresh). Each .deb is kept, so a second run downloads nothing.
# Sourced by the legs that boot arm64. Legs run side by side: each function
# that reads or fills a release's cache holds its lock (a leg's own root,
# unpacked from the cache, needs none).
#   arm64_releases         the boards' releases: the releases whose arm64
#                          userland (kernel, systemd, BusyBox, sysvinit,
#                          OpenRC) the boots run, each as a board of its own,
#                          whatever release the machine runs
#   arm64_machine_release  the machine's own release: what the build takes
#                          from Debian's arm64 packages (musl-dev,
#                          libgtest-dev) goes with its compilers
# A leg picks a release with arm64_init SOURCE_DIR RELEASE (or
# arm64_use RELEASE once it has), and every function below then works on
# that release's state.
# shellcheck shell=bash
. "$(dirname "${BASH_SOURCE[0]}")/deb-file.sh"

arm64_releases=(bookworm trixie)
arm64_machine_release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
# The archive, as apt reaches it on these machines.
arm64_mirror=http://deb.debian.org/debian
arm64_security=http://deb.debian.org/debian-security

# usage: arm64_release_name RELEASE: its number and name, as Debian says it
# ("Debian 12 (bookworm)"), for a leg's lines.
arm64_release_name() {
  case $1 in
  bookworm) echo "Debian 12 (bookworm)" ;;
  trixie) echo "Debian 13 (trixie)" ;;
  forky) echo "Debian 14 (forky)" ;;
  *) echo "Debian $1" ;;
  esac
}

arm64_lock_depth=0
# usage: arm64_locked FUNCTION ARGS...: FUNCTION with the cache's lock held
# (taken once, however deep the calls nest).
arm64_locked() {
  local status
  if [ "$arm64_lock_depth" -eq 0 ]; then
    mkdir -p "$arm64_state" && exec {arm64_lock_fd}>>"$arm64_state/.lock" && flock "$arm64_lock_fd" ||
      { echo "cannot lock $arm64_state" >&2; return 1; }
  fi
  arm64_lock_depth=$((arm64_lock_depth + 1))
  "$@"
  status=$?
  arm64_lock_depth=$((arm64_lock_depth - 1))
  [ "$arm64_lock_depth" -gt 0 ] || exec {arm64_lock_fd}>&-
  return "$status"
}

arm64_apt() {  # APT-GET ARGS...: apt-get (or apt-cache) on the private state
  local tool=$1 state=$arm64_state
  shift
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" && touch "$state/status" || return 1
  "$tool" -q -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
    -o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts="$state/sources.list.d" \
    -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status" \
    -o Dir::Cache="$state/cache" -o APT::Sandbox::User=root "$@"
}

# usage: arm64_init SOURCE_DIR [RELEASE]: RELEASE's private state (the
# machine's own release by default), with package lists.
arm64_init() {
  arm64_source_dir=$1
  arm64_use "${2:-$arm64_machine_release}"
}
# usage: arm64_use RELEASE: the functions below work on RELEASE from now on.
arm64_use() {
  [ -n "$1" ] || { echo "no Debian release named (the machine's /etc/os-release names none)" >&2; return 1; }
  arm64_release=$1
  arm64_state=$arm64_source_dir/build/arm64-apt/$1
  arm64_debs_dir=$arm64_state/debs
  arm64_locked _arm64_init
}
_arm64_init() {
  mkdir -p "$arm64_debs_dir" "$arm64_state/sources.list.d" || return 1
  # The release and its updates and security archives, from Debian's
  # archive, signed with the machine's Debian archive keys.
  local keys=/usr/share/keyrings/debian-archive-keyring.gpg sources
  sources=$(printf '%s\n' "deb [signed-by=$keys] $arm64_mirror $arm64_release main" \
    "deb [signed-by=$keys] $arm64_mirror $arm64_release-updates main" \
    "deb [signed-by=$keys] $arm64_security $arm64_release-security main")
  if [ "$(cat "$arm64_state/sources.list" 2>/dev/null)" != "$sources" ]; then
    echo "$sources" >"$arm64_state/sources.list" && rm -f "$arm64_state/lists/.updated" || return 1
  fi
  [ -f "$arm64_state/lists/.updated" ] && return 0
  # apt-get update says only "W:" for an index it could not fetch.
  local failed='^(E: |W: (Failed to fetch|Some index files failed))'
  arm64_apt apt-get update >"$arm64_state/update.log" 2>&1 &&
    ! grep -qE "$failed" "$arm64_state/update.log" && touch "$arm64_state/lists/.updated" ||
    { echo "cannot fetch Debian's arm64 package lists for $arm64_release: $(grep -E "$failed" "$arm64_state/update.log" | head -n 1)" >&2; return 1; }
}

# usage: arm64_debs PKG...  Leaves each package's .deb in $arm64_debs_dir and
# names them in the array arm64_deb_files.
arm64_debs() { arm64_locked _arm64_debs "$@"; }
_arm64_debs() {
  local uris
  uris=$(arm64_apt apt-get download --print-uris "$@" 2>&1) ||
    { echo "cannot find arm64 packages $*: $(grep -E '^E: ' <<<"$uris" | head -n 1)" >&2; return 1; }
  arm64_deb_files=()
  # A kept .deb is used again only while it matches the hash in the signed
  # package lists; apt checks each one it downloads.
  local file hash missing=()
  while read -r _ file _ hash; do
    [ -n "$file" ] || continue
    arm64_deb_files+=("$arm64_debs_dir/$file")
    [ "SHA256:$(sha256sum 2>/dev/null <"$arm64_debs_dir/$file" | cut -d' ' -f1)" = "$hash" ] ||
      missing+=("$file")
  done < <(grep "^'" <<<"$uris" | tr -d "'")
  [ "${#arm64_deb_files[@]}" -gt 0 ] || { echo "no arm64 packages found for $*" >&2; return 1; }
  [ "${#missing[@]}" -eq 0 ] && return 0
  (cd "$arm64_debs_dir" && arm64_apt apt-get download "$@" >"$arm64_state/download.log" 2>&1) ||
    { echo "cannot download arm64 packages $*: $(grep -E '^(E|W): ' "$arm64_state/download.log" | head -n 1)" >&2; return 1; }
}

# usage: arm64_closure PKG...: prints the packages that installing them takes,
# one a line (with the empty status, no Essential package comes along).
arm64_closure() { arm64_locked _arm64_closure "$@"; }
_arm64_closure() {
  arm64_apt apt-get install -s --no-install-recommends "$@" 2>/dev/null | sed -n 's/^Inst \([^ ]*\) .*/\1/p'
}

# Fetches the package lists again, for a package that has moved on.
arm64_refresh() { arm64_locked _arm64_refresh "$@"; }
_arm64_refresh() {
  rm -f "$arm64_state/lists/.updated"
  _arm64_init
}

# The name of the package that a meta package (such as linux-image-cloud-arm64)
# depends on today.
arm64_depends_on() { arm64_locked _arm64_depends_on "$@"; }
_arm64_depends_on() {  # META
  arm64_apt apt-cache depends "$1" 2>/dev/null | sed -n 's/^ *Depends: \([^ <]*\)$/\1/p' | head -n 1
}

# usage: arm64_version PKG: the version of PKG that the release's lists hold.
arm64_version() { arm64_locked _arm64_version "$@"; }
_arm64_version() {
  arm64_apt apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1
}

# usage: arm64_unpacked_root DIR PKG...: downloads the closure of the
# packages and unpacks it into DIR as a merged-/usr root, once for each set
# of packages (no maintainer script runs). Says what it took in
# arm64_root_summary. Fails with a reason.
arm64_unpacked_root() {
  local base=$1 packages stamp deb
  shift
  mapfile -t packages < <(arm64_closure "$@")
  [ "${#packages[@]}" -gt "$#" ] || { echo "cannot resolve Debian's arm64 $* and their dependencies" >&2; return 1; }
  arm64_debs "${packages[@]}" || return 1
  arm64_root_summary="${#packages[@]} packages, $(du -ck "${arm64_deb_files[@]}" | tail -n 1 | cut -f1) KiB"
  stamp=$(printf '%s\n' "${arm64_deb_files[@]##*/}" | sha256sum | cut -c1-16)
  [ "$(cat "$base/.packages" 2>/dev/null)" = "$stamp" ] && return 0
  rm -rf "$base" && mkdir -p "$base/usr/bin" "$base/usr/sbin" "$base/usr/lib" || return 1
  # Merged /usr: the packages still ship files under ./lib and ./bin.
  ln -s usr/bin "$base/bin" && ln -s usr/sbin "$base/sbin" && ln -s usr/lib "$base/lib"
  for deb in "${arm64_deb_files[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$base" -f - ||
      { echo "cannot unpack $deb" >&2; return 1; }
  done
  echo "$stamp" >"$base/.packages"
}
