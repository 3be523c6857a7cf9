#!/usr/bin/env bash
# Builds and installs teskel from two different build folders and checks that
# the install holds exactly bin/teskel, its manual page and (unless turned
# off) teskel.service, and with -DTESKEL_INIT_SCRIPT=ON etc/init.d/teskel
# (with -DTESKEL_OPENRC=ON, the OpenRC service and etc/conf.d/teskel),
# that the installed teskel carries no run path and names
# neither folder, and that both installs are the same bytes.
# usage: check-install.sh SOURCE_DIR UNIT [CMAKE_ARG...]
#   UNIT is where teskel.service lands under the install root, or "none".
set -eu
source_dir=$1 unit=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/teskel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tree in a "second build tree"; do
  cmake -S "$source_dir" -B "$work/$tree/build" -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/$tree/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
  DESTDIR="$work/$tree/root" cmake --install "$work/$tree/build" >/dev/null
done

files=(usr/bin/teskel usr/share/man/man1/teskel.1)
[ "$unit" = none ] || files+=("$unit")
# With the init script, or the OpenRC service and its settings, it goes
# under the full sysconfdir: /etc for /usr. The last word on each counts.
init_script="" shebang=""
for arg in "$@"; do
  case $arg in
  -DTESKEL_INIT_SCRIPT=ON) init_script=etc/init.d/teskel shebang='#!/bin/sh' ;;
  -DTESKEL_OPENRC=ON) init_script=etc/init.d/teskel shebang='#!/sbin/openrc-run' ;;
  -DTESKEL_INIT_SCRIPT=OFF) [ "$shebang" != '#!/bin/sh' ] || init_script="" shebang="" ;;
  esac
done
[ -z "$init_script" ] || files+=("$init_script")
[ "$shebang" != '#!/sbin/openrc-run' ] || files+=(etc/conf.d/teskel)
installed=$(cd "$work/a/root" && find . -type f -o -type l | sort | tr '\n' ' ')
expected=$(printf './%s\n' "${files[@]}" | sort | tr '\n' ' ')
if [ "$installed" != "$expected" ]; then
  echo "FAIL: installed files are: $installed"
  echo "      expected:            $expected"
  exit 1
fi
echo "ok: the install holds $expected"

if readelf -dW "$work/a/root/usr/bin/teskel" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  echo "FAIL: the installed teskel carries a run path"
  exit 1
fi
echo "ok: no RPATH or RUNPATH"

for file in "${files[@]}"; do
  if ! cmp "$work/a/root/$file" "$work/second build tree/root/$file"; then
    echo "FAIL: $file differs between the two build folders"
    exit 1
  fi
done
if [ -n "$init_script" ]; then
  script=$work/a/root/$init_script
  [ "$(stat -c %a "$script")" = 755 ] && [ "$(head -n 1 "$script")" = "$shebang" ] &&
    grep -qx 'TESKEL="/usr/bin/teskel"' "$script" && ! grep -qF -e "$work" -e "$source_dir" "$script" &&
    ! grep -q '@[A-Z_]*@' "$script" ||
    { echo "FAIL: $init_script is not a mode-755 $shebang script naming /usr/bin/teskel alone"; exit 1; }
  echo "ok: $init_script: mode 755, $shebang, names /usr/bin/teskel and no build folder"
fi
# Debug info or macros must not carry the folders it was built in.
if strings -a "$work/a/root/usr/bin/teskel" | grep -F -e "$work" -e "$source_dir"; then
  echo "FAIL: the installed teskel names a build or source folder"
  exit 1
fi
echo "ok: no build or source folder inside teskel"
echo "ok: both build folders install the same bytes ($(sha256sum <"$work/a/root/usr/bin/teskel" | cut -c1-16))"
