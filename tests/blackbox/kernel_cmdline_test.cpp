// The kernel command line: whatever text it holds is accepted, and a command
// line that cannot be read ends the run with the system's reason.
#include <gtest/gtest.h>

#include <cerrno>

#include "expectations.h"
#include "sandbox.h"

using namespace std::string_literals;

namespace {

using sandbox::file;
using sandbox::Node;
using sandbox::Scenario;

struct TextCase {
    std::string name;
    std::string text;
};
PRINT_CASE_BY_NAME(TextCase)

class CmdlineText : public testing::TestWithParam<TextCase> {};

// Only the command line varies: all eight bits read "1" and no hwid is set, so a differing outcome
// can come only from the text.
TEST_P(CmdlineText, IsAccepted)
{
    Scenario s;
    s.cmdline = file(GetParam().text);
    s.bits = sandbox::all_bits("1\n");
    SANDBOX_REQUIRE(s);
    expect_no_match(sandbox::run(s));
}

// The sizes sit around 4096 bytes: 4095 letters plus a newline make exactly 4096, while 4096
// letters plus " tail=1\n" make 4104, leaving 8 bytes past that mark. The last case needs its s
// suffix: without it the literal would end at its leading NUL and become an empty string.
INSTANTIATE_TEST_SUITE_P(
    KernelCmdline, CmdlineText,
    testing::Values(TextCase{"Empty", ""}, TextCase{"OnlyANewline", "\n"},
                    TextCase{"OddWhitespace", " \t\n  quiet\t\t\tro \n\n root=/dev/sda1 \t"},
                    TextCase{"NoTrailingNewline", "console=ttyAMA0"},
                    TextCase{"Exactly4096Bytes", std::string(4095, 'a') + "\n"},
                    TextCase{"Over4096Bytes", std::string(4096, 'b') + " tail=1\n"},
                    TextCase{"Megabytes", std::string(3 << 20, 'c')},
                    TextCase{"BinaryAndNuls", "\0\xff\x01 init=\0/bin/sh\x7f\x80"s}),
    case_name<TextCase>);

struct FailureCase {
    std::string name;
    std::optional<sandbox::Entry> cmdline;
    // The error line, less the reason, and the error number it names.
    std::string prefix;
    // Kept as a number because GoogleTest builds these cases before main() loads the target C
    // library's texts.
    int error;
};
PRINT_CASE_BY_NAME(FailureCase)

class UnreadableCmdline : public testing::TestWithParam<FailureCase> {};

TEST_P(UnreadableCmdline, FailsWithTheSystemError)
{
    Scenario s;
    // An empty optional makes the sandbox cover /proc with an empty tmpfs, so the file does not
    // exist.
    s.cmdline = GetParam().cmdline;
    s.bits = sandbox::all_bits("1\n");
    s.hwid = "board-rev-c";
    SANDBOX_REQUIRE(s);
    expect_error(sandbox::run(s), with_reason(GetParam().prefix, GetParam().error));
}

const std::string open_failed = "Error: Could not open kernel cmdline: ";
const std::string read_failed = "Error: Could not read kernel cmdline: ";

// A directory opens read-only without error and fails only at the read, hence the other prefix;
// the self-pointing link already fails at open.
INSTANTIATE_TEST_SUITE_P(
    KernelCmdline, UnreadableCmdline,
    testing::Values(FailureCase{"Missing", std::nullopt, open_failed, ENOENT},
                    FailureCase{"ADirectory", sandbox::node(Node::Directory), read_failed, EISDIR},
                    FailureCase{"ASymlinkLoop", sandbox::node(Node::SymlinkLoop), open_failed,
                                ELOOP}),
    case_name<FailureCase>);

}  // namespace
