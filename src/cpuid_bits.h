#pragma once

// Reads and validates the gpiomap CPU-ID bits 0 to 7, stopping at the first one
// that cannot be opened. Returns only if every bit read holds 0 or 1; otherwise
// it prints its error line and ends the process.
void read_cpuid_bits();
