// The black-box suite's entry point: GoogleTest's flags, then where teskel,
// the double and the errno-texts program are. With --ptest, each case ends
// in one automake line.
#include <gtest/gtest.h>

#include <cstdio>

#include "harness.h"
#include "ptest_output.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const bool listing = testing::GTEST_FLAG(list_tests);
    const std::string why = harness::parse(argc, argv);
    if (!why.empty() && !listing) {
        (void)fprintf(stderr, "teskel_blackbox: %s\n", why.c_str());
        return 2;
    }
    if (!listing) {
        const std::string failed = harness::load_error_texts();
        if (!failed.empty()) {
            (void)fprintf(stderr, "teskel_blackbox: %s\n", failed.c_str());
            return 2;
        }
    }
    if (harness::settings().ptest) ptest_output::install();
    return RUN_ALL_TESTS();
}
