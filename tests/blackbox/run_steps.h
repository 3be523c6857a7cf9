// teskel's file calls as the call-order and fault-table cases expect them,
// in the steps that syscall_trace reads from a trace.
#pragma once

#include <string>
#include <vector>

namespace run_steps {

using Steps = std::vector<std::string>;

inline const std::string cmdline = "/proc/cmdline";

inline std::string bit_path(int bit)
{
    return "/sys/devices/virtual/gpiomap/cpuid_bit" + std::to_string(bit) + "/value";
}

// open, one read of `size` bytes, close.
inline void read_once(Steps &steps, const std::string &path, int size)
{
    steps.insert(steps.end(),
                 {"open " + path, "read " + path + " " + std::to_string(size), "close " + path});
}

// A whole run with all eight bits present: the query, the command line and
// each bit opened, read once and closed, then the outcome.
inline Steps all_bits_run()
{
    Steps steps{"query"};
    read_once(steps, cmdline, 4096);
    for (int bit = 0; bit < 8; ++bit)
        read_once(steps, bit_path(bit), 15);
    steps.emplace_back("write stdout");
    return steps;
}

}  // namespace run_steps
