// The order of teskel's file calls, read from a system-call trace: the query
// first, then each input opened, read once and closed before the next.
#include <gtest/gtest.h>

#include "expectations.h"
#include "run_steps.h"
#include "sandbox.h"
#include "syscall_trace.h"

namespace {

using run_steps::bit_path;
using run_steps::cmdline;
using run_steps::read_once;
using run_steps::Steps;
using sandbox::file;
using sandbox::Scenario;

// One run to trace: the inputs it is given and the full list of steps it must make, compared as a
// whole, so an extra call fails as surely as a missing one.
struct OrderCase {
    std::string name;
    Scenario scenario;
    Steps expected;
};
PRINT_CASE_BY_NAME(OrderCase)

OrderCase all_bits_present()
{
    Scenario s;
    s.bits = sandbox::all_bits("1\n");
    // A ninth bit, present but past the last index teskel reads: the expected steps hold no open
    // of it, so a loop that ran on to bit 8 would show.
    s.bits[8] = file("1\n");
    s.trace = true;
    return {"AllBitsThenOutcome", s, run_steps::all_bits_run()};
}

OrderCase gap_at_bit_3()
{
    Scenario s;
    s.bits = sandbox::all_bits("0\n");
    // Bits 4 to 7 stay in place, so skipping the gap instead of stopping there would add their
    // opens to the trace.
    s.bits.erase(3);
    s.trace = true;
    Steps steps{"query"};
    read_once(steps, cmdline, 4096);
    for (int bit = 0; bit < 3; ++bit)
        read_once(steps, bit_path(bit), 15);
    steps.insert(steps.end(), {"open " + bit_path(3) + " fails", "write stdout"});
    return {"NothingOpenedAfterAMissingBit", s, steps};
}

OrderCase long_cmdline()
{
    Scenario s;
    // More than the 4096 bytes teskel asks for, so a loop reading on to the end of the text would
    // show as further reads.
    s.cmdline = file(std::string(10000, 'x'));
    s.gpiomap = false;
    s.trace = true;
    Steps steps{"query"};
    read_once(steps, cmdline, 4096);
    steps.insert(steps.end(), {"open " + bit_path(0) + " fails", "write stdout"});
    return {"LongCmdlineGetsOneRead", s, steps};
}

OrderCase missing_cmdline()
{
    Scenario s;
    s.cmdline = std::nullopt;
    s.bits = sandbox::all_bits("1\n");
    s.trace = true;
    return {
        "QueryBeforeAMissingCmdline", s, {"query", "open " + cmdline + " fails", "write stderr"}};
}

OrderCase invalid_bit()
{
    Scenario s;
    s.bits = sandbox::all_bits("1\n");
    s.bits[1] = sandbox::file("x");
    s.trace = true;
    Steps steps{"query"};
    read_once(steps, cmdline, 4096);
    read_once(steps, bit_path(0), 15);
    // No close follows the read, because teskel exits as soon as it finds the bad value.
    steps.insert(steps.end(),
                 {"open " + bit_path(1), "read " + bit_path(1) + " 15", "write stderr"});
    return {"InvalidBitEndsTheRun", s, steps};
}

class CallOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(CallOrder, FollowsTheRun)
{
    SANDBOX_REQUIRE(GetParam().scenario);
    const sandbox::Result r = sandbox::run(GetParam().scenario);
    // Stops here when there is no trace, since the check for inputs opened before the query
    // expects an empty list and could not tell the difference.
    ASSERT_FALSE(r.trace.empty()) << "no trace was recorded";
    EXPECT_EQ(syscall_trace::inputs_opened_before_query(r.trace), Steps{});
    EXPECT_EQ(syscall_trace::steps(r.trace), GetParam().expected) << r.trace;
}

INSTANTIATE_TEST_SUITE_P(CallOrder, CallOrder,
                         testing::Values(all_bits_present(), gap_at_bit_3(), long_cmdline(),
                                         missing_cmdline(), invalid_bit()),
                         case_name<OrderCase>);

}  // namespace
