// What every teskel run is held to, whatever its inputs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "sandbox.h"

inline const std::string no_match = "No matching overlay found to load.\n";

// A complete run: the outcome line alone on stdout, nothing on stderr.
inline void expect_no_match(const sandbox::Result &r)
{
    EXPECT_EQ(r.out, no_match);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.queries, std::vector<std::string>{"HWID"});
    EXPECT_EQ(r.sanitizer_reports, "");
}

// A failed run: exactly `error_line` on stderr, nothing on stdout (or only
// `out`, what a short write got through), status 1, and the board-identity
// query was still made, once.
inline void expect_error(const sandbox::Result &r, const std::string &error_line,
                         const std::string &out = "")
{
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, error_line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.queries, std::vector<std::string>{"HWID"});
    EXPECT_EQ(r.sanitizer_reports, "");
}

// One of teskel's error lines that ends in the system's reason: `prefix`,
// then the target C library's text for error `number`.
inline std::string with_reason(const std::string &prefix, int number)
{
    return prefix + harness::error_text(number) + "\n";
}

// Gives each case of a table its name in the test list.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// Shows a case by its name in gtest's listings, in place of a dump of bytes.
#define PRINT_CASE_BY_NAME(Case)                                                                   \
    [[maybe_unused]] void PrintTo(const Case &c, std::ostream *os)                                 \
    {                                                                                              \
        *os << c.name;                                                                             \
    }
