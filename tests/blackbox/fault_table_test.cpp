// Each system call that teskel makes on its own files, failed in turn by
// strace's fault injection, with all eight bits present: what the run then
// prints, its status, and the calls it makes after the fault. A fixture can
// make a file missing or unreadable, but never an interrupted read or a
// failed close; these cases reach every call.
#include <gtest/gtest.h>

#include <cerrno>

#include "expectations.h"
#include "run_steps.h"
#include "sandbox.h"
#include "syscall_trace.h"

namespace {

using run_steps::bit_path;
using run_steps::cmdline;
using run_steps::Steps;

// What follows the failed call.
enum class Then {
    Fails,         // the call's error line on stderr, status 1, no further call
    EndsTheBits,   // no bit from this one on is read; the outcome, status 0
    GoesOn,        // the run carries on as if nothing had failed
    WritesAgain,   // the outcome's write is made again for what it still lacks
    ReportsWrite,  // the outcome's write error on stderr, status 1
};

// How the call fails: an errno, or a return value strace puts in its place.
struct Failure {
    const char *errno_name;  // nullptr: returns `value`
    int value;               // the errno's number, or the value returned
};
constexpr Failure fails_with(const char *name, int number)
{
    return {name, number};
}
constexpr Failure returns(int value)
{
    return {nullptr, value};
}

// The table: which call, how it fails, what follows. A row on the bits
// stands for all eight, each failed at its own occurrence; any other row is
// on the command line's calls, or on the outcome's write.
struct Row {
    const char *call;  // "open", "read", "close", "write"
    bool on_bits;
    std::vector<Failure> failures;
    Then then;
};

const std::vector<Row> &rows()
{
    const Failure eacces = fails_with("EACCES", EACCES), enoent = fails_with("ENOENT", ENOENT),
                  eintr = fails_with("EINTR", EINTR), emfile = fails_with("EMFILE", EMFILE),
                  enomem = fails_with("ENOMEM", ENOMEM), eio = fails_with("EIO", EIO),
                  eagain = fails_with("EAGAIN", EAGAIN), enospc = fails_with("ENOSPC", ENOSPC),
                  epipe = fails_with("EPIPE", EPIPE);
    static const std::vector<Row> table{
        {"open", false, {eacces, enoent, eintr, emfile, enomem}, Then::Fails},
        {"read", false, {eio, eintr, eagain}, Then::Fails},
        {"read", false, {returns(0)}, Then::GoesOn},   // the empty command line
        {"close", false, {eio, eintr}, Then::GoesOn},  // a read-only file loses nothing
        // A bit that cannot be opened, for whatever reason, ends the set.
        {"open", true, {eacces, enoent, eintr, emfile, enomem}, Then::EndsTheBits},
        {"read", true, {eio, eintr, eagain, returns(0)}, Then::Fails},
        {"close", true, {eio, eintr}, Then::GoesOn},
        // EPIPE with SIGPIPE ignored, as a shell that traps it leaves it.
        {"write", false, {eio, enospc, epipe}, Then::ReportsWrite},
        // Nothing was written: the write is made again.
        {"write", false, {eintr}, Then::WritesAgain},
        // Part of the line taken: the rest follows.
        {"write", false, {returns(10)}, Then::WritesAgain},
    };
    return table;
}

struct FaultCase {
    std::string name;
    // The step of the whole run whose call fails.
    std::string step;
    Failure failure;
    Then then;
    int bit;  // the bit the step is on, or -1
};
PRINT_CASE_BY_NAME(FaultCase)

std::vector<FaultCase> fault_cases()
{
    std::vector<FaultCase> cases;
    for (const Row &row : rows()) {
        const std::string call = row.call;
        for (int bit = row.on_bits ? 0 : -1; bit < (row.on_bits ? 8 : 0); ++bit) {
            const std::string path = bit >= 0 ? bit_path(bit) : cmdline;
            std::string step = call + " " + path;
            if (call == "read") step += bit >= 0 ? " 15" : " 4096";
            if (call == "write") step = "write stdout";
            std::string where = call == "write" ? "Outcome"
                                : bit >= 0      ? "Bit" + std::to_string(bit)
                                                : "Cmdline";
            where += static_cast<char>(call[0] - 'a' + 'A') + call.substr(1);
            for (const Failure &f : row.failures) {
                const std::string how =
                    f.errno_name != nullptr ? f.errno_name : "Returns" + std::to_string(f.value);
                cases.push_back({where + how, step, f, row.then, bit});
            }
        }
    }
    return cases;
}

// The steps that the case's run must make.
Steps expected_steps(const FaultCase &c)
{
    const Steps whole = run_steps::all_bits_run();
    Steps steps;
    for (const std::string &step : whole) {
        const bool failed_open = step == c.step && step.rfind("open ", 0) == 0;
        steps.push_back(failed_open ? step + " fails" : step);
        if (step != c.step) continue;
        if (c.then == Then::Fails) {
            steps.emplace_back("write stderr");
            return steps;
        }
        if (c.then == Then::EndsTheBits) {
            steps.emplace_back("write stdout");
            return steps;
        }
    }
    if (c.then == Then::WritesAgain) steps.emplace_back("write stdout");
    if (c.then == Then::ReportsWrite) steps.emplace_back("write stderr");
    return steps;
}

// The line that a failed read or open of an input ends the run with.
std::string error_line(const FaultCase &c)
{
    if (c.bit >= 0) return "Error: Could not read cpuid bit " + std::to_string(c.bit) + ".\n";
    const bool open = c.step.rfind("open ", 0) == 0;
    return with_reason(open ? "Error: Could not open kernel cmdline: "
                            : "Error: Could not read kernel cmdline: ",
                       c.failure.value);
}

sandbox::Scenario scenario(std::string fault, bool ignore_sigpipe = false)
{
    sandbox::Scenario s;
    s.bits = sandbox::all_bits("1\n");
    s.hwid = "board-rev-c";
    s.fault = std::move(fault);
    s.ignore_sigpipe = ignore_sigpipe;
    return s;
}

// The whole run as strace sees it with nothing injected, made once: which
// call of its name each step is, as when=N counts.
const std::vector<syscall_trace::Step> &reference()
{
    static const std::vector<syscall_trace::Step> steps =
        syscall_trace::detailed_steps(sandbox::run(scenario("")).trace);
    return steps;
}

class EachCallFails : public testing::TestWithParam<FaultCase> {};

TEST_P(EachCallFails, Then)
{
    const FaultCase &c = GetParam();
    SANDBOX_REQUIRE(scenario(""));

    Steps reference_steps;
    const syscall_trace::Step *target = nullptr;
    for (const syscall_trace::Step &step : reference()) {
        reference_steps.push_back(step.text);
        if (step.text == c.step && target == nullptr) target = &step;
    }
    ASSERT_EQ(reference_steps, run_steps::all_bits_run()) << "the run with nothing injected";
    ASSERT_NE(target, nullptr);

    const Failure &f = c.failure;
    const bool epipe = f.errno_name != nullptr && f.value == EPIPE;
    std::string fault = target->syscall + ":" +
                        (f.errno_name != nullptr ? std::string("error=") + f.errno_name
                                                 : "retval=" + std::to_string(f.value)) +
                        ":when=" + std::to_string(target->occurrence);
    if (epipe) fault += ":signal=SIGPIPE";
    const sandbox::Result r = sandbox::run(scenario(fault, epipe));

    // The injection took effect, on that call and no other.
    const std::vector<syscall_trace::Step> seen = syscall_trace::detailed_steps(r.trace);
    std::vector<std::string> injected;
    for (const syscall_trace::Step &step : seen)
        if (step.injected) injected.push_back(step.text + " " + step.result);
    const std::string failed_text = c.step + (c.step.rfind("open ", 0) == 0 ? " fails" : "");
    const std::string result = f.errno_name != nullptr ? std::string("= -1 ") + f.errno_name
                                                       : "= " + std::to_string(f.value);
    ASSERT_EQ(injected, Steps{failed_text + " " + result})
        << "strace " << fault << " did not fail that call alone:\n"
        << r.trace;

    switch (c.then) {
    case Then::Fails:
        expect_error(r, error_line(c));
        break;
    case Then::ReportsWrite:
        expect_error(r, with_reason("Error: Could not write outcome: ", f.value));
        break;
    case Then::WritesAgain:
        if (f.errno_name == nullptr) {
            // strace took the bytes without writing them: what follows is the rest.
            EXPECT_EQ(r.out, no_match.substr(static_cast<size_t>(f.value)));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            break;
        }
        expect_no_match(r);
        break;
    case Then::EndsTheBits:
    case Then::GoesOn:
        expect_no_match(r);
        break;
    }
    Steps steps;
    for (const syscall_trace::Step &step : seen)
        steps.push_back(step.text);
    EXPECT_EQ(steps, expected_steps(c)) << r.trace;
}

INSTANTIATE_TEST_SUITE_P(FaultTable, EachCallFails, testing::ValuesIn(fault_cases()),
                         case_name<FaultCase>);

}  // namespace
