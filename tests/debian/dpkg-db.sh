# dpkg's database for a root unpacked from Debian's packages
# (arm64_unpacked_root), as dpkg leaves it once it has installed them: each
# package in /var/lib/dpkg/status as installed, with its control fields and
# conffiles, its files, md5sums and maintainer scripts under info/, and its
# trigger interests under triggers/. dpkg on the booted image then checks
# new packages' Depends and files against them and runs their triggers (a
# library's ldconfig). The packages' own maintainer scripts never ran: what
# a boot needs of them the image does itself.
# Written on the build machine, with no arm64 code run: a first boot that
# installed all of them with dpkg would run each one's scripts under TCG,
# systemd's without a running system, and take minutes.
# shellcheck shell=bash

# usage: dpkg_db ROOT DEB...: ROOT's /var/lib/dpkg for the packages in
# ROOT that the DEBs unpacked. Fails with a reason.
dpkg_db() {
  local root=$1 admin=$1/var/lib/dpkg control deb name file
  shift
  mkdir -p "$admin"/{info,updates,triggers,alternatives,parts} || return 1
  echo 1 >"$admin/info/format" && : >"$admin/status" && : >"$admin/available" &&
    : >"$admin/diversions" && : >"$admin/statoverride" && rm -f "$admin"/triggers/* || return 1
  control=$(mktemp -d) || return 1
  for deb in "$@"; do
    rm -rf "${control:?}/c" && dpkg-deb -e "$deb" "$control/c" ||
      { echo "cannot read the control files of $deb" >&2; rm -rf "$control"; return 1; }
    # A Multi-Arch: same package's files carry its architecture.
    name=$(dpkg-deb -f "$deb" Package)
    [ "$(dpkg-deb -f "$deb" Multi-Arch)" != same ] || name+=:$(dpkg-deb -f "$deb" Architecture)
    {
      dpkg-deb -f "$deb" Package | sed 's/^/Package: /'
      echo "Status: install ok installed"
      sed '/^Package:/d; /^$/d' "$control/c/control"
      _dpkg_db_conffiles "$root" "$control/c/conffiles"
      echo
    } >>"$admin/status"
    for file in "$control"/c/*; do
      [ "${file##*/}" = control ] || cp -p "$file" "$admin/info/$name.${file##*/}"
    done
    dpkg-deb --fsys-tarfile "$deb" | tar -t -f - | sed -e 's|^\./$|/.|' -e 's|^\.||' -e 's|/$||' \
      >"$admin/info/$name.list" || { echo "cannot list the files of $deb" >&2; rm -rf "$control"; return 1; }
    _dpkg_db_interests "$admin/triggers" "$name" "$control/c/triggers"
  done
  rm -rf "$control"
}

# usage: _dpkg_db_conffiles ROOT CONFFILES: the status entry's Conffiles
# field, each with the md5sum of the file as unpacked.
_dpkg_db_conffiles() {
  local path sum
  [ -s "$2" ] || return 0
  echo "Conffiles:"
  # Flagged lines (remove-on-upgrade PATH) name no installed file.
  grep '^/' "$2" | while read -r path; do
    [ -f "$1$path" ] && sum=$(md5sum <"$1$path") && echo " $path ${sum%% *}"
  done
}

# usage: _dpkg_db_interests DIR NAME TRIGGERS: NAME's interests in DIR, as
# dpkg keeps them: a file trigger in File ("PATH NAME"), a named one in a
# file of its own; /noawait for an interest-noawait.
_dpkg_db_interests() {
  local kind trigger flag
  [ -s "$3" ] || return 0
  while read -r kind trigger _; do
    case $kind in
    interest | interest-await) flag= ;;
    interest-noawait) flag=/noawait ;;
    *) continue ;;
    esac
    case $trigger in
    /*) echo "$trigger $2$flag" >>"$1/File" ;;
    *) echo "$2$flag" >>"$1/$trigger" ;;
    esac
  done <"$3"
}
