#!/usr/bin/env bash
# shellcheck on the two init scripts as `cmake --install` writes them, the
# shared functions written in: the rcS script and the OpenRC service.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=build/init-scripts
rm -rf "$work"
for option in TESKEL_INIT_SCRIPT TESKEL_OPENRC; do
  cmake -S . -B "$work/$option" -DBUILD_TESTING=OFF -DTESKEL_SYSTEMD_UNIT=OFF "-D$option=ON" \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build "$work/$option" >/dev/null
  DESTDIR=$PWD/$work/$option/root cmake --install "$work/$option" >/dev/null
  shellcheck --shell=sh "$work/$option/root/etc/init.d/teskel"
  echo "ok: $option: etc/init.d/teskel as installed"
done
