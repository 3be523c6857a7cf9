/*
 * Holds the test program's settings and a table of error texts, which the expectations use to
 * build teskel's error lines. parse() must run first: load_error_texts() takes from the settings
 * the program to start and the runner arguments to put before it, then fills the table from that
 * program's output. Both return an empty string on success and a message otherwise. error_text()
 * only looks the table up, so the wording comes from the C library that program uses, not from the
 * test's own.
 */
#include "harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

namespace harness {
namespace {

Settings &mutable_settings()
{
    static Settings s;
    return s;
}

std::map<int, std::string> &error_texts()
{
    static std::map<int, std::string> texts;
    return texts;
}

// Matches by prefix and leaves `value` untouched on a mismatch, so parse() can try one flag after
// another.
bool take(const char *arg, const char *flag, std::string &value)
{
    const size_t n = strlen(flag);
    if (strncmp(arg, flag, n) != 0) return false;
    value = arg + n;
    return true;
}

}  // namespace

const Settings &settings()
{
    return mutable_settings();
}

std::string parse(int argc, char **argv)
{
    Settings &s = mutable_settings();
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (take(argv[i], "--teskel=", s.teskel) || take(argv[i], "--double-dir=", s.double_dir) ||
            take(argv[i], "--errno-texts=", s.errno_texts))
            continue;
        if (take(argv[i], "--runner=", value)) {
            // Each use adds one argument in order, while a repeated path flag replaces the earlier
            // value.
            s.runner.push_back(value);
        } else if (strcmp(argv[i], "--ptest") == 0) {
            s.ptest = true;
        } else {
            return std::string("unknown argument '") + argv[i] + "'";
        }
    }
    if (s.teskel.empty() || s.double_dir.empty() || s.errno_texts.empty())
        return "usage: teskel_blackbox --teskel=PATH --double-dir=DIR --errno-texts=PATH "
               "[--runner=ARG...] [--ptest] [GoogleTest flags]";
    return {};
}

std::string load_error_texts()
{
    const Settings &s = settings();
    std::vector<std::string> args(s.runner);
    args.push_back(s.errno_texts);
    std::vector<char *> argv;
    // The pointers lead into the strings of `args`, which must not change or go away before execv.
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return std::string("pipe: ") + strerror(errno);
    const pid_t pid = fork();
    if (pid < 0) return std::string("fork: ") + strerror(errno);
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent kept its own write end open, the read loop would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string command = args.front() + (args.size() > 1 ? " ... " + args.back() : "");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return command + " did not print the C library's error texts (status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
               ")";
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // For "2 No such file", the space is at 1: the key is 2 and the text is all that follows,
        // inner spaces included.
        const size_t space = line.find(' ');
        if (space == std::string::npos || space == 0 || space + 1 == line.size())
            return command + " printed a line that is not \"NUMBER TEXT\": " + line;
        error_texts()[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    if (error_texts().empty()) return command + " printed no error texts";
    return {};
}

std::string error_text(int number)
{
    const auto found = error_texts().find(number);
    if (found != error_texts().end()) return found->second;
    return "<errno-texts printed no text for error " + std::to_string(number) + ">";
}

}  // namespace harness
