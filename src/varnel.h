// The one operation teskel imports from the board-identity library,
// libvarnel.so.2. The library ships on the device; teskel only links with it.
#pragma once

extern "C" {
// Returns a newly allocated copy of the named board-identity value, or null.
// The caller owns the result and releases it with free().
char *varnel_get_single(const char *name);
}
