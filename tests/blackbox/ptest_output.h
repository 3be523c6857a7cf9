// Prints each case's outcome in the automake format that ptest-runner reads,
// in place of GoogleTest's own report:
//   PASS: Suite.Case     FAIL: Suite.Case     SKIP: Suite.Case
// with the reason for a FAIL or SKIP on the lines after it, indented.
#pragma once

namespace ptest_output {
void install();
}
