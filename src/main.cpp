// teskel: picks the device-tree overlay that matches this board. It holds no
// overlay descriptions yet, so a run that gathers its inputs always reports
// that nothing matched.
#include <cstdio>
#include <cstdlib>

#include "cpuid_bits.h"
#include "kernel_cmdline.h"
#include "varnel.h"

int main()
{
    // The board-identity query comes first, before any file is opened.
    char *const hwid = varnel_get_single("HWID");
    read_kernel_cmdline();
    read_cpuid_bits();

    // The outcome line is the only report, so a line that never reached its
    // reader must not end with success.
    const bool written = puts("No matching overlay found to load.") != EOF && fflush(stdout) == 0;
    if (!written) {
        (void)fprintf(stderr, "Error: Could not write outcome: %m\n");
    }
    free(hwid);
    return written ? 0 : 1;
}
