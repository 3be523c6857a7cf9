#!/usr/bin/env bash
# Builds teskel against a device's own libvarnel.so.2, as an integrator does
# with a sysroot: the bare library file in a sysroot-like folder, no stand-in.
# Checks that no stand-in was built, that teskel records libvarnel.so.2 as
# NEEDED, and that teskel runs with that library.
# The library is built with the target's whole toolchain, as the device's
# own would be: the compiler with its arguments and flags.
# usage: check-device-library.sh SOURCE_DIR CXX [ARG...] -- [EMULATOR...] -- [CMAKE_ARG...]
set -eu
source_dir=$1
shift
cxx=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do cxx+=("$1"); shift; done
[ $# -gt 0 ] && shift
emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do emulator+=("$1"); shift; done
[ $# -gt 0 ] && shift

work=$(mktemp -d "${TMPDIR:-/tmp}/teskel-device.XXXXXX")
trap 'rm -rf "$work"' EXIT
sysroot=$work/sysroot
mkdir -p "$sysroot/usr/lib"

# The "device" library: answers HWID and leaves a mark that it was asked.
cat >"$work/device_varnel.cpp" <<'CPP'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
extern "C" char *varnel_get_single(const char *name)
{
    if (const char *mark = getenv("DEVICE_VARNEL_MARK")) {
        if (FILE *f = fopen(mark, "w")) {
            fprintf(f, "device library asked for %s\n", name);
            fclose(f);
        }
    }
    return strcmp(name, "HWID") == 0 ? strdup("device-board-7") : nullptr;
}
CPP
"${cxx[@]}" -shared -fPIC -Wl,-soname,libvarnel.so.2 -o "$sysroot/usr/lib/libvarnel.so.2" \
  "$work/device_varnel.cpp"

cmake -S "$source_dir" -B "$work/build" -DBUILD_TESTING=OFF -DTESKEL_VARNEL=system \
  -DCMAKE_FIND_ROOT_PATH="$sysroot" "$@" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
grep -F "Board-identity library: $sysroot/usr/lib/libvarnel.so.2" "$work/configure.log" ||
  { echo "FAIL: the device library was not chosen"; cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

if find "$work/build" -name 'libvarnel.so*' | grep -q .; then
  echo "FAIL: a stand-in was built: $(find "$work/build" -name 'libvarnel.so*')"
  exit 1
fi
echo "ok: no stand-in was built"

teskel=$work/build/src/teskel
readelf -dW "$teskel" | grep -q 'NEEDED.*\[libvarnel.so.2\]' ||
  { echo "FAIL: teskel does not record libvarnel.so.2 as NEEDED"; readelf -dW "$teskel"; exit 1; }
echo "ok: teskel records libvarnel.so.2 as NEEDED"

out=$(DEVICE_VARNEL_MARK=$work/mark LD_LIBRARY_PATH=$sysroot/usr/lib "${emulator[@]}" "$teskel")
[ "$out" = "No matching overlay found to load." ] || { echo "FAIL: teskel printed: $out"; exit 1; }
[ "$(cat "$work/mark" 2>/dev/null)" = "device library asked for HWID" ] ||
  { echo "FAIL: teskel did not run with the device library"; exit 1; }
echo "ok: teskel ran with the device library and printed: $out"
