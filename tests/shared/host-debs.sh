# Debian packages for this machine's own architecture that a leg or bench
# runs from where it unpacks them, never installed: downloaded once with the
# host's apt into build/host-debs, which leaves its dpkg set-up alone.
# shellcheck shell=bash
. "$(dirname "${BASH_SOURCE[0]}")/deb-file.sh"

# usage: host_deb SOURCE_DIR PKG: sets host_deb_file to the package's .deb,
# downloading it if it is not there yet. Fails with a reason on stderr.
host_deb() {
  local dir=$1/build/host-debs pkg=$2
  mkdir -p "$dir" || return 1
  host_deb_file=$(find "$dir" -name "${pkg}_*_$(dpkg --print-architecture).deb" | head -n 1)
  [ -n "$host_deb_file" ] && return 0
  (cd "$dir" && { apt-get download -q "$pkg" || { apt-get update -qq && apt-get download -q "$pkg"; }; }) \
    >"$dir/$pkg.log" 2>&1 || { echo "cannot download Debian's $pkg: $(tail -n 1 "$dir/$pkg.log")" >&2; return 1; }
  host_deb_file=$(find "$dir" -name "${pkg}_*_$(dpkg --print-architecture).deb" | head -n 1)
  [ -n "$host_deb_file" ] || { echo "apt-get download left no $pkg package in $dir" >&2; return 1; }
}
