#include "cpuid_bits.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int bit_count = 8;
constexpr size_t path_size = 64;
constexpr size_t value_size = 16;

}  // namespace

void read_cpuid_bits()
{
    for (int bit = 0; bit < bit_count; ++bit) {
        char path[path_size];
        // The longest path, for bit 7, is 45 characters: it always fits.
        (void)snprintf(path, sizeof path, "/sys/devices/virtual/gpiomap/cpuid_bit%d/value", bit);

        // A board exposes its bits from 0 upwards; the first one that cannot be
        // opened, for whatever reason, ends the set.
        const int fd = open(path, O_RDONLY);
        if (fd < 0) {
            return;
        }
        char value[value_size];
        const ssize_t len = read(fd, value, sizeof value - 1);
        if (len < 1 || (value[0] != '0' && value[0] != '1')) {
            (void)fprintf(stderr, "Error: Could not read cpuid bit %d.\n", bit);
            exit(1);
        }
        close(fd);
    }
}
