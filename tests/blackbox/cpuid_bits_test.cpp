// CPU-ID bits: a bit that is present must read as 0 or 1, and the first bit
// that cannot be opened ends the set without a word.
#include <gtest/gtest.h>

#include "expectations.h"
#include "sandbox.h"

using namespace std::string_literals;

namespace {

using sandbox::file;
using sandbox::Node;
using sandbox::Scenario;

struct InvalidCase {
    std::string name;
    int bit;
    sandbox::Entry entry;
};
PRINT_CASE_BY_NAME(InvalidCase)

class InvalidBit : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidBit, FailsNamingTheBit)
{
    Scenario s;
    s.bits = sandbox::all_bits("1\n");
    s.bits[GetParam().bit] = GetParam().entry;
    s.hwid = "board-rev-c";
    SANDBOX_REQUIRE(s);
    expect_error(sandbox::run(s),
                 "Error: Could not read cpuid bit " + std::to_string(GetParam().bit) + ".\n");
}

INSTANTIATE_TEST_SUITE_P(
    CpuidBits, InvalidBit,
    testing::Values(InvalidCase{"Empty", 0, file("")}, InvalidCase{"LeadingBlank", 1, file(" 1\n")},
                    InvalidCase{"LeadingNewline", 2, file("\n0")},
                    InvalidCase{"AnotherDigit", 3, file("2\n")},
                    InvalidCase{"ALetter", 4, file("a")},
                    InvalidCase{"ANulByte", 5, file("\0"s + "1\n")},
                    InvalidCase{"HighByte", 6, file("\xb1\n")},
                    InvalidCase{"ReadFails", 7, sandbox::node(Node::Directory)}),
    case_name<InvalidCase>);

struct UnopenableCase {
    std::string name;
    Node node;
    bool unprivileged;
};
PRINT_CASE_BY_NAME(UnopenableCase)

class UnopenableBit : public testing::TestWithParam<UnopenableCase> {};

// An attribute that exists but cannot be opened ends the set like a missing
// one, so the invalid bits behind it are never read.
TEST_P(UnopenableBit, StopsSilently)
{
    Scenario s;
    s.bits = sandbox::all_bits("0\n");
    s.bits[2] = sandbox::node(GetParam().node);
    for (int bit = 3; bit < 8; ++bit)
        s.bits[bit] = file("invalid");
    s.unprivileged = GetParam().unprivileged;
    SANDBOX_REQUIRE(s);
    expect_no_match(sandbox::run(s));
}

INSTANTIATE_TEST_SUITE_P(CpuidBits, UnopenableBit,
                         testing::Values(UnopenableCase{"SymlinkLoop", Node::SymlinkLoop, false},
                                         UnopenableCase{"Mode000", Node::Unreadable, true}),
                         case_name<UnopenableCase>);

}  // namespace

namespace {

// The kernel's own value attributes: a GPIO chip's lines driven to a pattern
// and bound in as the bits. Only a chip that the run names as safe to drive,
// or a simulated one, is used; elsewhere the case is skipped.
TEST(CpuidBits, KernelGpioLines)
{
    Scenario s;
    s.gpio_pattern = "10110010";
    SANDBOX_REQUIRE(s);
    const sandbox::Result r = sandbox::run(s);
    EXPECT_EQ(r.gpio_values, *s.gpio_pattern) << "the lines did not read back as driven";
    expect_no_match(r);
}

}  // namespace
