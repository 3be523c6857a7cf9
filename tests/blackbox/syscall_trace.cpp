/*
 * Turns trace text into calls, and those into readable steps that start at the first open of a
 * path ending in "/queries". Lines are parsed one at a time, and one without the shape NAME(ARGS)
 * = RESULT is dropped silently. The step builder must walk the calls in trace order, since a
 * descriptor number only has meaning through the opens and closes before it: it keeps a map from
 * descriptor to path, and tracks the query log's descriptor to leave out what the double does with
 * it. Nothing is kept between calls of the public functions.
 */
#include "syscall_trace.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

namespace syscall_trace {
namespace {

struct Call {
    std::string name;
    // Holds at least one element once parsed, an empty string for a call without arguments, so
    // args[0] may be indexed.
    std::vector<std::string> args;
    long result = 0;
    std::string result_text;  // "= -1 EIO", "= 3"
    bool injected = false;
};

// Splits "a, "b,c", {d, e}" at the top-level commas; quoted strings lose
// their quotes and keep their escapes.
std::vector<std::string> split_args(const std::string &text)
{
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The escaped character is taken together with its backslash, so that \" does not end
            // the string.
            if (c == '\\' && i + 1 < text.size()) {
                current += c;
                current += text[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '{' || c == '[' || c == '(') {
            ++depth;
            current += c;
        } else if (c == '}' || c == ']' || c == ')') {
            --depth;
            current += c;
        } else if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
        } else if (c != ' ' || !current.empty()) {
            // Drops only the spaces before an argument; those inside one, as in {d, e}, stay.
            current += c;
        }
    }
    args.push_back(current);
    return args;
}

// One line of strace ("openat(AT_FDCWD, "/x", O_RDONLY) = 3") or of the
// emulator's trace ("123 openat(AT_FDCWD,"/x",O_RDONLY) = 3").
bool parse_line(std::string line, Call &call)
{
    size_t start = 0;
    // Skips the process number that the emulator's trace puts first.
    while (start < line.size() && (isdigit(static_cast<unsigned char>(line[start])) != 0))
        ++start;
    while (start < line.size() && line[start] == ' ')
        ++start;
    const size_t open_paren = line.find('(', start);
    // strace pads the result into a column: "close(3)      = 0".
    const size_t equals = line.rfind(" = ");
    if (open_paren == std::string::npos || equals == std::string::npos) return false;
    size_t result_at = equals;
    // Steps back over the padding to the closing parenthesis. A line with anything else there is
    // not a completed call and is refused.
    while (result_at > open_paren && line[result_at] == ' ')
        --result_at;
    if (result_at <= open_paren || line[result_at] != ')') return false;
    call.name = line.substr(start, open_paren - start);
    for (const char c : call.name)
        if (isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
    call.args = split_args(line.substr(open_paren + 1, result_at - open_paren - 1));
    call.result = strtol(line.c_str() + equals + 3, nullptr, 10);
    // "= -1 EIO (Input/output error) (INJECTED)": the number and the errno's name.
    std::stringstream result(line.substr(equals + 3));
    std::string number, name;
    // For "-1 EIO (Input/output error)" this takes "-1" and "EIO"; a successful call keeps only
    // its number, whatever follows it.
    result >> number >> name;
    call.result_text =
        "= " + number + (call.result < 0 && name.rfind('E', 0) == 0 ? " " + name : "");
    call.injected = line.find("(INJECTED)", equals) != std::string::npos;
    return true;
}

std::vector<Call> parse(const std::string &trace)
{
    std::vector<Call> calls;
    std::stringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        Call call;
        if (parse_line(line, call)) calls.push_back(call);
    }
    return calls;
}

bool is_open(const Call &call)
{
    return call.name == "open" || call.name == "openat";
}

const std::string &opened_path(const Call &call)
{
    // openat has the directory descriptor first, so its path is the second argument. The reference
    // points into `call` and lives no longer than it.
    return call.name == "openat" && call.args.size() > 1 ? call.args[1] : call.args[0];
}

// The flags an open was made with, less those that do not change how the
// file reads: O_LARGEFILE (which musl's open always adds, and which
// qemu-aarch64's trace shows as arm64's number for it, 0x20000) and
// O_CLOEXEC (which only matters at exec). "O_RDONLY" for a plain read-only
// open.
std::string read_flags(const Call &call)
{
    const size_t at = call.name == "openat" ? 2 : 1;
    // A missing flags argument gives "?", which differs from "O_RDONLY" and therefore shows up in
    // the step.
    if (call.args.size() <= at) return "?";
    std::stringstream words(call.args[at]);
    std::string kept;
    for (std::string flag; std::getline(words, flag, '|');) {
        if (flag == "O_LARGEFILE" || flag == "0x20000" || flag == "O_CLOEXEC") continue;
        kept += (kept.empty() ? "" : "|") + flag;
    }
    return kept;
}

bool is_query(const Call &call)
{
    if (!is_open(call)) return false;
    const std::string &path = opened_path(call);
    const std::string suffix = "/queries";
    return path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_input(const std::string &path)
{
    return path == "/proc/cmdline" || path.rfind("/sys/devices/virtual/gpiomap/", 0) == 0;
}

}  // namespace

std::vector<Step> detailed_steps(const std::string &trace)
{
    std::vector<Step> out;
    std::map<long, std::string> open_files;
    std::map<std::string, int> occurrences;
    // -2 matches no descriptor, not even the -1 of a failed open.
    long query_fd = -2;
    bool after_query = false;
    for (const Call &call : parse(trace)) {
        // Counted before the filtering below, so calls ahead of the query and calls that make no
        // step count too: after two earlier reads, the first read reported is number 3.
        const int occurrence = ++occurrences[call.name];
        const auto add = [&](std::string text) {
            out.push_back(
                {std::move(text), call.name, occurrence, call.result_text, call.injected});
        };
        if (!after_query) {
            if (!is_query(call)) continue;
            after_query = true;
            query_fd = call.result;
            add("query");
            continue;
        }
        const long fd = call.args.empty() ? -1 : strtol(call.args[0].c_str(), nullptr, 10);
        // Opens are tested before descriptors, because their first argument is no descriptor:
        // AT_FDCWD or a path would parse as 0.
        if (is_open(call)) {
            const std::string &path = opened_path(call);
            const std::string flags = read_flags(call);
            add("open " + path + (flags == "O_RDONLY" ? "" : " " + flags) +
                (call.result < 0 ? " fails" : ""));
            if (call.result >= 0) open_files[call.result] = path;
        } else if (fd == query_fd) {
            // Forgetting the number matters because the kernel reuses it: if the log was 3, the
            // next file opened may be 3 as well, and its reads must be reported.
            if (call.name == "close") query_fd = -2;  // the double is done logging
        } else if (call.name == "read" && call.args.size() == 3) {
            add("read " + open_files[fd] + " " + call.args[2]);
        } else if (call.name == "close") {
            add("close " + open_files[fd]);
            // The entry goes only after the step has used its path.
            open_files.erase(fd);
        } else if (call.name == "write" || call.name == "writev") {
            // musl's dprintf writes its line with one writev.
            add(fd == 1 ? "write stdout" : fd == 2 ? "write stderr" : "write " + call.args[0]);
        }
    }
    return out;
}

std::vector<std::string> steps(const std::string &trace)
{
    std::vector<std::string> out;
    for (Step &step : detailed_steps(trace))
        out.push_back(std::move(step.text));
    return out;
}

std::vector<std::string> inputs_opened_before_query(const std::string &trace)
{
    std::vector<std::string> out;
    for (const Call &call : parse(trace)) {
        if (is_query(call)) break;
        // Failed opens are listed too, and without a query the whole trace is searched.
        if (is_open(call) && is_input(opened_path(call))) out.push_back(opened_path(call));
    }
    return out;
}

}  // namespace syscall_trace
