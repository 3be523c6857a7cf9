// Complete runs: whatever the board offers, teskel reports that no overlay
// matched, and only that.
#include <gtest/gtest.h>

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
    std::string error_line;
};
PRINT_CASE_BY_NAME(OutputCase)

class UnwritableOutcome : public testing::TestWithParam<OutputCase> {};

TEST_P(UnwritableOutcome, FailsWithTheWriteError)
{
    Scenario s = with_bits(sandbox::all_bits("0\n"));
    s.hwid = "board-rev-c";
    s.stdout_to = GetParam().stdout_to;
    SANDBOX_REQUIRE(s);
    expect_error(sandbox::run(s), GetParam().error_line);
}

INSTANTIATE_TEST_SUITE_P(
    SelectionRun, UnwritableOutcome,
    testing::Values(OutputCase{"StdoutOnDevFull", sandbox::Stdout::DevFull,
                               "Error: Could not write outcome: No space left on device\n"},
                    OutputCase{"StdoutClosed", sandbox::Stdout::Closed,
                               "Error: Could not write outcome: Bad file descriptor\n"}),
    case_name<OutputCase>);

}  // namespace
