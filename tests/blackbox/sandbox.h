// Runs teskel as a black box inside a private mount namespace, with fixtures
// at the real paths it reads and the test double of libvarnel.so.2 loaded in
// place of the board-identity library; or, for the board as it is, with
// nothing faked at all.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// What stands at a fixture path.
enum class Node {
    File,         // a regular file holding `content`
    Directory,    // opens, but every read fails with EISDIR
    SymlinkLoop,  // a link to itself: open fails with ELOOP
    Unreadable,   // a mode-000 file holding `content`; needs an unprivileged run
    Kernel,       // the kernel's own, left as it is
};

struct Entry {
    Node node = Node::File;
    std::string content;
};

inline Entry file(std::string content)
{
    return {Node::File, std::move(content)};
}
inline Entry node(Node n)
{
    return {n, "0\n"};
}

enum class Stdout {
    Captured,
    DevFull,
    Closed,
    // A file that takes only `short_file_size` bytes (RLIMIT_FSIZE, SIGXFSZ
    // ignored): the write that crosses it comes up short, the next fails.
    ShortFile,
};
inline constexpr size_t short_file_size = 16;

struct Scenario {
    // /proc/cmdline; nullopt leaves /proc as an empty tmpfs (procfs not mounted).
    std::optional<Entry> cmdline = file("console=ttyS0,115200 root=/dev/mmcblk0p2 rootwait\n");
    // Whether /sys/devices/virtual/gpiomap exists at all.
    bool gpiomap = true;
    // cpuid_bit<N>/value for each N given.
    std::map<int, Entry> bits;
    // The bits are the value attributes of a GPIO chip's lines 0 to 7, driven
    // to this pattern ("10110010": line 0 first). Only a chip that the run
    // names as safe to drive (TESKEL_SAFE_GPIOCHIP, its label or its name in
    // /sys/class/gpio), or a simulated one, is ever touched.
    std::optional<std::string> gpio_pattern;
    // Nothing faked: no namespace, no fixtures, the library that the loader
    // finds (the double only where it finds none), and an empty environment.
    bool as_is = false;
    // What the double answers for a query; nullopt answers null.
    std::optional<std::string> hwid;
    std::vector<std::string> args;
    Stdout stdout_to = Stdout::Captured;
    // Run teskel with no capabilities, so that file modes bind it.
    bool unprivileged = false;
    // Record teskel's system calls (strace, or the emulator's own trace).
    bool trace = false;
    // Make one of teskel's own calls fail, by strace's fault injection: an
    // inject= expression such as "read:error=EIO:when=2". Set, even empty, it
    // traces with strace alone and only the calls on teskel's own files
    // (its inputs, stdout, stderr and the double's query log), so that
    // when=N counts teskel's calls and none of the loader's.
    std::optional<std::string> fault;
    // SIGPIPE ignored, as a shell that traps it leaves it for teskel.
    bool ignore_sigpipe = false;
};

struct Result {
    std::string out;
    std::string err;
    // The exit status, or 128 + the signal that ended the process.
    int status = -1;
    // Every name the double was asked for, in order.
    std::vector<std::string> queries;
    // The raw system-call trace, when one was asked for.
    std::string trace;
    // Sanitizer reports the run left behind, if any.
    std::string sanitizer_reports;
    // For a GPIO scenario: the lines' values as read back after driving them.
    std::string gpio_values;
    // For an as-is run: whether the double stood in for libvarnel.so.2.
    bool double_stood_in = false;
};

// Why this scenario cannot run on this machine, or empty when it can.
std::string cannot_run(const Scenario &scenario);

// Whether this scenario must fail rather than be skipped when it cannot run.
// TESKEL_REQUIRE_NAMESPACES=1 (where the sandbox is known to be possible)
// requires every case but a GPIO one with no chip named as safe;
// TESKEL_REQUIRE_EVERY_CASE=1 requires every case, GPIO included.
bool required(const Scenario &scenario);

Result run(const Scenario &scenario);

// All eight bits present, each holding `value`.
std::map<int, Entry> all_bits(const std::string &value = "1\n");

}  // namespace sandbox

// Skips the current test, with the reason, where its scenario cannot run here.
#define SANDBOX_REQUIRE(scenario)                                                                  \
    do {                                                                                           \
        const std::string why_ = sandbox::cannot_run(scenario);                                    \
        if (!why_.empty()) {                                                                       \
            if (sandbox::required(scenario)) FAIL() << "cannot run here: " << why_;                \
            GTEST_SKIP() << why_;                                                                  \
        }                                                                                          \
    } while (0)
