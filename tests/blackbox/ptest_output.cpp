/*
 * Swaps GoogleTest's console printer for a listener that reports each test as it ends, verdict
 * first and then its recorded messages. The swap has to happen before RUN_ALL_TESTS.
 */
#include "ptest_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace ptest_output {
namespace {

class Printer : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &info) override
    {
        const testing::TestResult &result = *info.result();
        // Failure is checked first, so a test that failed and then skipped reads FAIL.
        const char *verdict = result.Failed() ? "FAIL" : result.Skipped() ? "SKIP" : "PASS";
        (void)printf("%s: %s.%s\n", verdict, info.test_suite_name(), info.name());
        for (int i = 0; i < result.total_part_count(); ++i) {
            // Messages can span lines; each is split so every line gets the indent.
            const testing::TestPartResult &part = result.GetTestPartResult(i);
            std::stringstream lines(part.message());
            for (std::string line; std::getline(lines, line);) {
                // SUCCEED()'s own word before its message says nothing here.
                if (part.type() == testing::TestPartResult::kSuccess && line == "Succeeded")
                    continue;
                (void)printf("  %s\n", line.c_str());
            }
        }
        (void)fflush(stdout);
    }
};

}  // namespace

void install()
{
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    // Release hands ownership back, hence the delete; Append takes ownership of the new printer.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new Printer);
}

}  // namespace ptest_output
