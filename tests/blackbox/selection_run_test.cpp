// Complete runs: whatever the board offers, teskel reports that no overlay
// matched, and only that.
#include <gtest/gtest.h>

#include <cerrno>

#include "expectations.h"
#include "sandbox.h"

using namespace std::string_literals;

namespace {

using sandbox::file;
using sandbox::Node;
using sandbox::Scenario;

struct SuccessCase {
    std::string name;
    Scenario scenario;
};
PRINT_CASE_BY_NAME(SuccessCase)

Scenario with_bits(std::map<int, sandbox::Entry> bits)
{
    Scenario s;
    s.bits = std::move(bits);
    return s;
}

Scenario gap_at_bit_3()
{
    auto bits = sandbox::all_bits("0\n");
    bits.erase(3);
    for (int bit = 4; bit < 8; ++bit)
        bits[bit] = file("not a bit");
    return with_bits(bits);
}

Scenario with_bit_8()
{
    auto bits = sandbox::all_bits("1\n");
    bits[8] = file("x");
    return with_bits(bits);
}

Scenario no_gpiomap()
{
    Scenario s;
    s.gpiomap = false;
    return s;
}

Scenario kernels_own_cmdline()
{
    Scenario s = no_gpiomap();
    s.cmdline = sandbox::node(Node::Kernel);
    return s;
}

Scenario with_args()
{
    Scenario s = with_bits(sandbox::all_bits("0\n"));
    s.args = {"--help", "-v", "overlay.dtbo", ""};
    return s;
}

Scenario answering(std::optional<std::string> hwid)
{
    Scenario s = with_bits(sandbox::all_bits("1"));
    s.hwid = std::move(hwid);
    return s;
}

std::vector<SuccessCase> success_cases()
{
    return {
        {"NoGpiomapDevice", no_gpiomap()},
        {"KernelsOwnCmdline", kernels_own_cmdline()},
        {"GpiomapWithoutBits", Scenario{}},
        {"AllEightBitsValid", with_bits(sandbox::all_bits("1\n"))},
        {"BitsWithoutNewline", with_bits({{0, file("0")}, {1, file("1")}})},
        {"BitsThatOnlyStartWithADigit", with_bits({{0, file("0junk")},
                                                   {1, file("1 2 3\n")},
                                                   {2, file("1\0x"s)},
                                                   {3, file(std::string(1 << 20, '0'))}})},
        {"GapAtBit3StopsBeforeInvalidBits", gap_at_bit_3()},
        {"Bit8IsNeverConsulted", with_bit_8()},
        {"ArgumentsChangeNothing", with_args()},
        {"QueryAnswersNull", answering(std::nullopt)},
        {"QueryAnswersAValue", answering("board-rev-c")},
    };
}

class Success : public testing::TestWithParam<SuccessCase> {};

TEST_P(Success, ReportsNoMatchingOverlay)
{
    SANDBOX_REQUIRE(GetParam().scenario);
    expect_no_match(sandbox::run(GetParam().scenario));
}

INSTANTIATE_TEST_SUITE_P(SelectionRun, Success, testing::ValuesIn(success_cases()),
                         case_name<SuccessCase>);

// The outcome line is the only report: if it cannot be written, the run fails.
struct OutputCase {
    std::string name;
    sandbox::Stdout stdout_to;
    // The error number the error line names.
    int error;
    // What reached stdout before the write failed.
    std::string out;
};
PRINT_CASE_BY_NAME(OutputCase)

class UnwritableOutcome : public testing::TestWithParam<OutputCase> {};

TEST_P(UnwritableOutcome, FailsWithTheWriteError)
{
    Scenario s = with_bits(sandbox::all_bits("0\n"));
    s.hwid = "board-rev-c";
    s.stdout_to = GetParam().stdout_to;
    SANDBOX_REQUIRE(s);
    expect_error(sandbox::run(s), with_reason("Error: Could not write outcome: ", GetParam().error),
                 GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    SelectionRun, UnwritableOutcome,
    testing::Values(OutputCase{"StdoutOnDevFull", sandbox::Stdout::DevFull, ENOSPC, ""},
                    OutputCase{"StdoutClosed", sandbox::Stdout::Closed, EBADF, ""},
                    // The first write comes up short; the rest then fails.
                    OutputCase{"StdoutTakesAFewBytes", sandbox::Stdout::ShortFile, EFBIG,
                               no_match.substr(0, sandbox::short_file_size)}),
    case_name<OutputCase>);

// Whether `err` is exactly one of teskel's error lines.
bool is_error_line(const std::string &err)
{
    if (err.empty() || err.find('\n') != err.size() - 1) return false;
    for (const std::string with_reason :
         {"Error: Could not open kernel cmdline: ", "Error: Could not read kernel cmdline: ",
          "Error: Could not write outcome: "}) {
        if (err.rfind(with_reason, 0) == 0 && err.size() > with_reason.size() + 1) return true;
    }
    const std::string bit = "Error: Could not read cpuid bit ";
    return err.size() == bit.size() + 3 && err.rfind(bit, 0) == 0 && err[bit.size()] >= '0' &&
           err[bit.size()] <= '7' && err.compare(bit.size() + 1, 2, ".\n") == 0;
}

// The installed teskel on the board as it is: the kernel's own command line,
// the real gpiomap if there is one, and the library that the loader finds
// (the double only where it finds none). Whatever the board holds, the run
// ends with exactly one of teskel's lines and the status that goes with it.
TEST(SelectionRun, TheBoardAsItIs)
{
    Scenario s;
    s.as_is = true;
    const sandbox::Result r = sandbox::run(s);
    if (r.status == 0) {
        EXPECT_EQ(r.out, no_match);
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(is_error_line(r.err)) << r.err;
    }
    if (r.double_stood_in) {
        EXPECT_EQ(r.queries, std::vector<std::string>{"HWID"});
    }
    EXPECT_EQ(r.sanitizer_reports, "");
    SUCCEED() << "status " << r.status << ": " << (r.status == 0 ? r.out : r.err) << "with "
              << (r.double_stood_in ? "the test double (the loader found no libvarnel.so.2)"
                                    : "the libvarnel.so.2 that the loader found");
}

}  // namespace
