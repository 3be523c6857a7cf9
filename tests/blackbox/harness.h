// Where the black-box cases find what they run, as the command line that
// started them says: the teskel under test, the folder holding the test
// double of libvarnel.so.2, the program that prints the target C library's
// error texts, and the emulator that runs teskel, if any.
#pragma once

#include <string>
#include <vector>

namespace harness {

struct Settings {
    std::string teskel;
    std::string double_dir;
    std::string errno_texts;
    std::vector<std::string> runner;
    // One automake line a case (PASS:, FAIL:, SKIP:), as ptest-runner reads.
    bool ptest = false;
};

const Settings &settings();

// Reads --teskel=PATH, --double-dir=DIR, --errno-texts=PATH, --runner=ARG
// (once per argument of the emulator's command) and --ptest, after
// GoogleTest took its own flags. Returns why the command line is not usable,
// or empty.
std::string parse(int argc, char **argv);

// Runs the errno-texts program once, through the runner, and keeps what it
// printed. Returns why that failed, or empty. There is no fallback: the
// texts are the target C library's or none.
std::string load_error_texts();

// The target C library's text for error `number`; one that the program did
// not print reads as a text that says so, which no teskel line matches.
std::string error_text(int number);

// Whether teskel was built with a sanitizer runtime linked in.
#ifdef TESKEL_SANITIZED
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace harness
