// Reads a system-call trace of one teskel run, as strace or the emulator's
// own trace writes it, into the file calls that teskel made itself.
#pragma once

#include <string>
#include <vector>

namespace syscall_trace {

// teskel's file calls from the board-identity query on, one step each:
//   "query", "open PATH", "open PATH fails", "read PATH N", "close PATH",
//   "write stdout", "write stderr" (a write or a writev, one step each).
// An open with any flag beyond O_RDONLY that changes how the file reads
// shows them: "open PATH O_RDONLY|O_NONBLOCK".
// The query is the double opening its log; everything before it belongs to
// the loader and the C library's start-up.
std::vector<std::string> steps(const std::string &trace);

// One of those steps with the call that made it.
struct Step {
    std::string text;
    std::string syscall;  // "openat", "read", ...
    // Which call of that name it is in the whole trace, from 1 (as strace's
    // fault injection counts with when=N).
    int occurrence = 0;
    // "= 3", "= 0", "= -1 EIO": what the call returned.
    std::string result;
    // strace made this call fail, or return what it did, itself.
    bool injected = false;
};
std::vector<Step> detailed_steps(const std::string &trace);

// The paths of teskel's inputs that were opened before the query was made.
std::vector<std::string> inputs_opened_before_query(const std::string &trace);

}  // namespace syscall_trace
