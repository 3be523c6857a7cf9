#pragma once

// Reads /proc/cmdline once and splits it into tokens in place. Returns only on
// success; on failure it prints its error line and ends the process.
void read_kernel_cmdline();
