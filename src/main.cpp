// teskel: picks the device-tree overlay that matches this board. It holds no
// overlay descriptions yet, so a run that gathers its inputs always reports
// that nothing matched.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "cpuid_bits.h"
#include "kernel_cmdline.h"
#include "varnel.h"

namespace {

// Writes all of `text` to standard output, across short writes.
bool write_stdout(const char *text, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;  // a write that takes nothing would never finish
            }
            return false;
        }
        text += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main()
{
    // The board-identity query comes first, before any file is opened.
    char *const hwid = varnel_get_single("HWID");
    read_kernel_cmdline();
    read_cpuid_bits();

    // The outcome line is the only report, so a line that never reached its
    // reader must not end with success.
    static constexpr char outcome[] = "No matching overlay found to load.\n";
    const bool written = write_stdout(outcome, sizeof outcome - 1);
    if (!written) {
        (void)dprintf(STDERR_FILENO, "Error: Could not write outcome: %m\n");
    }
    free(hwid);
    return written ? 0 : 1;
}
