// Where the black-box cases find what they run, as the command line that
// started them says: the teskel under test, the folder holding the test
// double of libvarnel.so.2, and the emulator that runs teskel, if any.
#pragma once

#include <string>
#include <vector>

namespace harness {

struct Settings {
    std::string teskel;
    std::string double_dir;
    std::vector<std::string> runner;
    // One automake line a case (PASS:, FAIL:, SKIP:), as ptest-runner reads.
    bool ptest = false;
};

const Settings &settings();

// Reads --teskel=PATH, --double-dir=DIR, --runner=ARG (once per argument of
// the emulator's command) and --ptest, after GoogleTest took its own flags.
// Returns why the command line is not usable, or empty.
std::string parse(int argc, char **argv);

// Whether teskel was built with a sanitizer runtime linked in.
#ifdef TESKEL_SANITIZED
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace harness
