#include "cpuid_bits.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr int bit_count = 8;
constexpr size_t path_size = 64;
constexpr size_t value_size = 16;

constexpr char path_template[] = "/sys/devices/virtual/gpiomap/cpuid_bit0/value";
// Where the bit's decimal digit goes: a single digit, as the index is below 10.
constexpr size_t digit_at = sizeof "/sys/devices/virtual/gpiomap/cpuid_bit" - 1;
static_assert(sizeof path_template <= path_size && bit_count <= 10);

}  // namespace

void read_cpuid_bits()
{
    char path[path_size];
    memcpy(path, path_template, sizeof path_template);
    for (int bit = 0; bit < bit_count; ++bit) {
        path[digit_at] = static_cast<char>('0' + bit);

        // A board exposes its bits from 0 upwards; the first one that cannot be
        // opened, for whatever reason, ends the set.
        const int fd = open(path, O_RDONLY);
        if (fd < 0) {
            return;
        }
        char value[value_size];
        const ssize_t len = read(fd, value, sizeof value - 1);
        if (len < 1 || (value[0] != '0' && value[0] != '1')) {
            (void)dprintf(STDERR_FILENO, "Error: Could not read cpuid bit %d.\n", bit);
            exit(1);
        }
        close(fd);
    }
}
