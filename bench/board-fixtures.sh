# The board that the benchmarks measure teskel on, inside their private
# mount namespace: all eight CPU-ID bits and a fixed /proc/cmdline.
# shellcheck shell=bash

# usage: bench_board_fixtures DIR: puts them in place (DIR holds the
# command line's file).
bench_board_fixtures() {
  mount -t tmpfs -o mode=0755 tmpfs /sys/devices/virtual
  for bit in 0 1 2 3 4 5 6 7; do
    mkdir -p "/sys/devices/virtual/gpiomap/cpuid_bit$bit"
    echo $((bit % 2)) >"/sys/devices/virtual/gpiomap/cpuid_bit$bit/value"
  done
  echo "console=ttyAMA0,115200 root=/dev/mmcblk0p2 rootwait quiet" >"$1/cmdline"
  mount --bind "$1/cmdline" /proc/cmdline
}
