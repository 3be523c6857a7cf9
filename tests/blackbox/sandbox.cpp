#include "sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "harness.h"

namespace sandbox {
namespace {

constexpr const char *gpiomap_dir = "/sys/devices/virtual/gpiomap";

// Where a child reports a failed set-up step; set before each fork.
char setup_log[4096] = "/dev/null";
// The write end of the pipe that takes stderr, where a file cannot (-1: none).
int stderr_pipe = -1;

// A failed step in the child: say which, and end with a status the parent
// recognises. (The child is a fork of a single-threaded process, so it may
// use the library freely.)
[[noreturn]] void die(const char *what)
{
    const int saved = errno;
    const char *why = strerror(saved);
    const int fd = open(setup_log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        (void)!write(fd, what, strlen(what));
        (void)!write(fd, ": ", 2);
        (void)!write(fd, why, strlen(why));
        close(fd);
    }
    _exit(125);
}

void check(bool ok, const char *what)
{
    if (!ok) die(what);
}

void write_all(int fd, const std::string &text, const char *what)
{
    check(fd >= 0, what);
    check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), what);
    close(fd);
}

void write_file(const std::string &path, const std::string &content, mode_t mode)
{
    write_all(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode), content,
              "write fixture file");
}

// For the kernel's own files, which are opened as they stand.
void write_text(const char *path, const std::string &text)
{
    write_all(open(path, O_WRONLY), text, path);
}

void place(const std::string &path, const Entry &entry)
{
    switch (entry.node) {
    case Node::File:
        write_file(path, entry.content, 0644);
        break;
    case Node::Directory:
        check(mkdir(path.c_str(), 0755) == 0, "mkdir fixture");
        break;
    case Node::SymlinkLoop:
        check(symlink(path.c_str(), path.c_str()) == 0, "symlink fixture");
        break;
    case Node::Unreadable:
        write_file(path, entry.content, 0644);
        check(chmod(path.c_str(), 0) == 0, "chmod fixture");
        break;
    case Node::Kernel:
        break;
    }
}

// A private mount namespace; as a user without privileges, inside a user
// namespace of its own.
void enter_namespace()
{
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        check(unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0, "unshare");
        write_text("/proc/self/setgroups", "deny");
        write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "make / private");
    // sysfs refuses new entries, so the device tree is a tmpfs of our own.
    check(mount("tmpfs", "/sys/devices/virtual", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0,
          "mount tmpfs on /sys/devices/virtual");
}

// Covers /proc with an empty tmpfs, as on a system without procfs. A
// sanitizer runtime still needs its own process folder, so in such a build
// that alone is linked back to the real procfs.
void cover_proc(const std::string &workdir)
{
    const std::string host_proc = workdir + "/host-proc";
    if (harness::sanitized) {
        check(mkdir(host_proc.c_str(), 0755) == 0, "mkdir host-proc");
        check(mount("/proc", host_proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0,
              "bind /proc");
    }
    check(mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0,
          "mount tmpfs on /proc");
    if (harness::sanitized) {
        // The leak checker looks itself up by number as well as by "self".
        const std::string pid = std::to_string(getpid());
        for (const std::string &name : {std::string("self"), std::string("thread-self"), pid}) {
            check(symlink((host_proc + "/" + name).c_str(), ("/proc/" + name).c_str()) == 0,
                  "link into the host /proc");
        }
    }
}

void place_cmdline(const Scenario &s, const std::string &workdir)
{
    if (s.cmdline && s.cmdline->node == Node::Kernel) return;
    if (!s.cmdline) {
        cover_proc(workdir);
        return;
    }
    if (s.cmdline->node == Node::File) {
        const std::string source = workdir + "/cmdline";
        write_file(source, s.cmdline->content, 0644);
        check(mount(source.c_str(), "/proc/cmdline", nullptr, MS_BIND, nullptr) == 0,
              "bind /proc/cmdline");
        return;
    }
    cover_proc(workdir);
    place("/proc/cmdline", *s.cmdline);
}

std::string bit_dir(int bit)
{
    return std::string(gpiomap_dir) + "/cpuid_bit" + std::to_string(bit);
}

void place_bits(const Scenario &s, const std::vector<std::string> &gpio_lines)
{
    if (!s.gpiomap) return;
    check(mkdir(gpiomap_dir, 0755) == 0, "mkdir gpiomap");
    for (const auto &[bit, entry] : s.bits) {
        check(mkdir(bit_dir(bit).c_str(), 0755) == 0, "mkdir cpuid bit");
        place(bit_dir(bit) + "/value", entry);
    }
    // A line's own sysfs folder, value attribute and all, stands as the bit.
    for (size_t bit = 0; bit < gpio_lines.size(); ++bit) {
        const std::string dir = bit_dir(static_cast<int>(bit));
        check(mkdir(dir.c_str(), 0755) == 0, "mkdir cpuid bit");
        check(mount(gpio_lines[bit].c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0,
              "bind a GPIO line as a bit");
    }
}

// Leaves the process with no capabilities, for good: root then meets file
// modes like any other user, and exec gives nothing back.
bool drop_privileges()
{
    if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                     SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return syscall(SYS_capset, &header, data) == 0;
}

void redirect(const Scenario &s, const std::string &workdir)
{
    switch (s.stdout_to) {
    case Stdout::Captured: {
        const int fd = open((workdir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        check(fd >= 0 && dup2(fd, 1) == 1, "redirect stdout");
        close(fd);
        break;
    }
    case Stdout::DevFull: {
        const int fd = open("/dev/full", O_WRONLY);
        check(fd >= 0 && dup2(fd, 1) == 1, "stdout to /dev/full");
        close(fd);
        break;
    }
    case Stdout::Closed:
        close(1);
        break;
    case Stdout::ShortFile: {
        const int fd = open((workdir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        check(fd >= 0 && dup2(fd, 1) == 1, "redirect stdout");
        close(fd);
        const rlimit limit{short_file_size, short_file_size};
        check(setrlimit(RLIMIT_FSIZE, &limit) == 0, "limit the file size");
        check(signal(SIGXFSZ, SIG_IGN) != SIG_ERR, "ignore SIGXFSZ");
        break;
    }
    }
    // The file size limit binds every file the run writes, so stderr goes
    // through a pipe there.
    const int fd = stderr_pipe >= 0
                       ? stderr_pipe
                       : open((workdir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0 && dup2(fd, 2) == 2, "redirect stderr");
    close(fd);
    const int null_fd = open("/dev/null", O_RDONLY);
    check(null_fd >= 0 && dup2(null_fd, 0) == 0, "stdin from /dev/null");
    close(null_fd);
}

std::string find_in_path(const char *name)
{
    const char *path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// strace, writing teskel's file calls to the work folder's trace; with a
// fault, that call failed, and only the calls on teskel's own files traced
// (and counted for when=N).
std::vector<std::string> strace_command(const Scenario &s, const std::string &workdir)
{
    std::vector<std::string> argv{
        find_in_path("strace"), "-qq", "-o",
        workdir + "/trace",     "-e",  "trace=open,openat,read,write,writev,close"};
    if (s.fault) {
        if (!s.fault->empty()) argv.insert(argv.end(), {"-e", "inject=" + *s.fault});
        std::vector<std::string> own{"/proc/cmdline", workdir + "/stdout", workdir + "/stderr",
                                     workdir + "/queries"};
        for (int bit = 0; bit < 8; ++bit)
            own.push_back(bit_dir(bit) + "/value");
        for (const std::string &path : own)
            argv.insert(argv.end(), {"-P", path});
    }
    argv.emplace_back("--");
    return argv;
}

std::vector<std::string> command_line(const Scenario &s, const std::string &workdir)
{
    const harness::Settings &h = harness::settings();
    std::vector<std::string> argv(h.runner.begin(), h.runner.end());
    if (s.fault || (s.trace && argv.empty())) {
        argv = strace_command(s, workdir);
    } else if (s.trace) {
        // strace would see the emulator; its own trace shows the guest.
        argv.insert(argv.begin() + 1, {"-d", "strace", "-D", workdir + "/trace"});
    }
    argv.push_back(h.teskel);
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    return argv;
}

// The run's environment: the double by the library path unless `with_double`
// is false, when the loader looks where it always does.
std::vector<std::string> environment(const Scenario &s, const std::string &workdir,
                                     bool with_double)
{
    std::vector<std::string> env;
    if (with_double) {
        env.push_back("LD_LIBRARY_PATH=" + harness::settings().double_dir);
        env.push_back("VARNEL_DOUBLE_LOG=" + workdir + "/queries");
        if (s.hwid) env.push_back("VARNEL_DOUBLE_VALUE=" + *s.hwid);
    }
    if (harness::sanitized) {
        // Reports go to files, so that stderr stays exactly teskel's own.
        const std::string log = "log_path=" + workdir + "/sanitizer";
        // The leak checker stops the process with ptrace, which a traced
        // process cannot take; untraced runs check for leaks.
        env.push_back("ASAN_OPTIONS=" + log +
                      (s.trace || s.fault ? ":detect_leaks=0" : ":detect_leaks=1"));
        env.push_back("UBSAN_OPTIONS=" + log + ":print_stacktrace=1:halt_on_error=1");
        env.push_back("LSAN_OPTIONS=" + log);
    }
    return env;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> out;
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

[[noreturn]] void child(const Scenario &s, const std::string &workdir,
                        const std::vector<std::string> &gpio_lines, std::vector<std::string> argv,
                        std::vector<std::string> env)
{
    if (!s.as_is) {
        enter_namespace();
        place_bits(s, gpio_lines);
        place_cmdline(s, workdir);
    }
    redirect(s, workdir);
    if (s.ignore_sigpipe) check(signal(SIGPIPE, SIG_IGN) != SIG_ERR, "ignore SIGPIPE");
    if (s.unprivileged) check(drop_privileges(), "drop capabilities");
    auto args = pointers(argv);
    auto vars = pointers(env);
    execve(args[0], args.data(), vars.data());
    die("execve");
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Everything a sanitizer runtime wrote to its log files during the run.
std::string sanitizer_reports(const std::string &workdir)
{
    std::string reports;
    DIR *dir = opendir(workdir.c_str());
    if (dir == nullptr) return reports;
    while (const dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, "sanitizer.", 10) == 0)
            reports += slurp(workdir + "/" + entry->d_name);
    }
    closedir(dir);
    return reports;
}

int remove_entry(const char *path, const struct stat *, int, FTW *)
{
    return remove(path);
}

struct Workdir {
    std::string path;
    Workdir()
    {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/teskel-sandbox.XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~Workdir()
    {
        if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    Workdir(const Workdir &) = delete;
    Workdir &operator=(const Workdir &) = delete;
};

// Runs `probe` in a forked child and reports whether it ended with status 0.
template <typename Probe>
bool in_child(Probe probe)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // A probe's failure is its status; it leaves no set-up log behind.
        (void)snprintf(setup_log, sizeof setup_log, "/dev/null");
        _exit(probe() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool env_is(const char *name, const char *value)
{
    const char *v = getenv(name);
    return v != nullptr && strcmp(v, value) == 0;
}

std::string first_line(const std::string &path)
{
    std::string line;
    std::ifstream in(path);
    std::getline(in, line);
    return line;
}

// One write of `text` to a sysfs attribute; empty, or why it failed.
std::string write_attribute(const std::string &path, const std::string &text)
{
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return "open " + path + ": " + strerror(errno);
    const ssize_t n = write(fd, text.data(), text.size());
    const int saved = errno;
    close(fd);
    if (n == static_cast<ssize_t>(text.size())) return {};
    return "write '" + text + "' to " + path + ": " + (n < 0 ? strerror(saved) : "short write");
}

struct GpioChip {
    std::string name;  // gpiochipN in /sys/class/gpio
    std::string label;
    int base = 0;
    int lines = 0;
};

constexpr const char *gpio_class = "/sys/class/gpio";

std::vector<GpioChip> gpio_chips()
{
    std::vector<GpioChip> chips;
    DIR *dir = opendir(gpio_class);
    if (dir == nullptr) return chips;
    while (const dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, "gpiochip", 8) != 0) continue;
        const std::string at = std::string(gpio_class) + "/" + entry->d_name;
        chips.push_back({entry->d_name, first_line(at + "/label"),
                         atoi(first_line(at + "/base").c_str()),
                         atoi(first_line(at + "/ngpio").c_str())});
    }
    closedir(dir);
    return chips;
}

bool simulated(const GpioChip &chip)
{
    return chip.label.rfind("gpio-mockup", 0) == 0 || chip.label.rfind("gpio-sim", 0) == 0;
}

const char *safe_chip_name()
{
    const char *name = getenv("TESKEL_SAFE_GPIOCHIP");
    return name != nullptr && *name != '\0' ? name : nullptr;
}

// The chip whose lines this run may drive, or why there is none. A real
// board's line may be a reset or a power enable, so only a chip that the run
// names, or a simulated one, qualifies.
std::optional<GpioChip> safe_chip(size_t lines_needed, std::string &why)
{
    const char *named = safe_chip_name();
    for (const GpioChip &chip : gpio_chips()) {
        const bool chosen =
            named != nullptr ? chip.label == named || chip.name == named : simulated(chip);
        if (!chosen) continue;
        if (static_cast<size_t>(chip.lines) >= lines_needed) return chip;
        why = "GPIO chip " + chip.name + " (" + chip.label + ") has " + std::to_string(chip.lines) +
              " lines, fewer than " + std::to_string(lines_needed);
        return std::nullopt;
    }
    why = named != nullptr
              ? std::string("TESKEL_SAFE_GPIOCHIP names '") + named + "', but no such chip is in " +
                    gpio_class
              : "no GPIO chip is named as safe to drive (TESKEL_SAFE_GPIOCHIP) and none is "
                "simulated: a real board's lines may be resets or power enables";
    return std::nullopt;
}

// A chip's lines exported and driven for one run, given back when it ends.
class DrivenLines {
  public:
    // Drives line i to pattern[i]; `values` gets what the lines then read.
    std::string drive(const GpioChip &chip, const std::string &pattern, std::string &values)
    {
        for (size_t i = 0; i < pattern.size(); ++i) {
            const std::string line = std::to_string(chip.base + static_cast<int>(i));
            const std::string dir = std::string(gpio_class) + "/gpio" + line;
            if (access(dir.c_str(), F_OK) != 0) {
                std::string why = write_attribute(std::string(gpio_class) + "/export", line);
                if (!why.empty()) return why;
                exported_.push_back(line);
            }
            // "high" and "low" set the level as the line becomes an output.
            std::string why =
                write_attribute(dir + "/direction", pattern[i] == '1' ? "high" : "low");
            if (!why.empty()) return why;
            values += first_line(dir + "/value");
            dirs.push_back(dir);
        }
        return {};
    }
    ~DrivenLines()
    {
        for (const std::string &line : exported_)
            (void)write_attribute(std::string(gpio_class) + "/unexport", line);
    }
    DrivenLines() = default;
    DrivenLines(const DrivenLines &) = delete;
    DrivenLines &operator=(const DrivenLines &) = delete;

    std::vector<std::string> dirs;

  private:
    std::vector<std::string> exported_;
};

const std::string &machine_reason()
{
    static const std::string reason = [] {
        const bool ok = in_child([] {
            enter_namespace();
            return true;
        });
        return ok ? std::string()
                  : std::string("no private mount namespace can be made here (not root, and user "
                                "namespaces are unavailable)");
    }();
    return reason;
}

}  // namespace

std::string cannot_run(const Scenario &scenario)
{
    if (scenario.as_is) return {};
    if (!machine_reason().empty()) return machine_reason();
    if (scenario.unprivileged) {
        // Inside the namespace, as the run itself does: a user without
        // privileges holds capabilities only there.
        static const bool can_drop = in_child([] {
            enter_namespace();
            return drop_privileges();
        });
        if (!can_drop) return "teskel cannot be run without capabilities here";
    }
    if (scenario.fault && !harness::settings().runner.empty())
        return "qemu-user cannot inject faults into the guest (the booted kernel runs these cases "
               "for aarch64)";
    if ((scenario.trace || scenario.fault) && harness::settings().runner.empty() &&
        find_in_path("strace").empty())
        return "strace is not installed";
    if (scenario.gpio_pattern) {
        std::string why;
        if (!safe_chip(scenario.gpio_pattern->size(), why)) return why;
        if (geteuid() != 0) return "driving GPIO lines needs root";
    }
    return {};
}

bool required(const Scenario &scenario)
{
    if (env_is("TESKEL_REQUIRE_EVERY_CASE", "1")) return true;
    // Faults are injected on a booted kernel only; an emulator's run skips them.
    if (scenario.fault && !harness::settings().runner.empty()) return false;
    return env_is("TESKEL_REQUIRE_NAMESPACES", "1") &&
           (!scenario.gpio_pattern || safe_chip_name() != nullptr);
}

namespace {

// One run of teskel in `scenario`, into `result`; false if it could not start.
bool launch(const Scenario &scenario, const std::string &workdir,
            const std::vector<std::string> &gpio_lines, bool with_double, Result &result)
{
    (void)snprintf(setup_log, sizeof setup_log, "%s/setup", workdir.c_str());
    // Built before the fork: the child only makes system calls.
    auto argv = command_line(scenario, workdir);
    auto env = environment(scenario, workdir, with_double);
    int err_pipe[2] = {-1, -1};
    if (scenario.stdout_to == Stdout::ShortFile && pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return false;
    }
    stderr_pipe = err_pipe[1];

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        return false;
    }
    if (pid == 0) child(scenario, workdir, gpio_lines, std::move(argv), std::move(env));
    stderr_pipe = -1;
    if (err_pipe[1] >= 0) close(err_pipe[1]);

    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid: " << strerror(errno);
        return false;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string setup_error = slurp(setup_log);
    if (!setup_error.empty()) ADD_FAILURE() << "sandbox setup failed: " << setup_error;

    result.out = slurp(workdir + "/stdout");
    if (err_pipe[0] >= 0) {
        // The run has ended, and what it wrote is far below a pipe's capacity.
        result.err.clear();
        char buffer[4096];
        for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
            result.err.append(buffer, static_cast<size_t>(n));
        close(err_pipe[0]);
    } else {
        result.err = slurp(workdir + "/stderr");
    }
    result.trace = slurp(workdir + "/trace");
    result.queries.clear();
    std::stringstream queries(slurp(workdir + "/queries"));
    for (std::string line; std::getline(queries, line);)
        result.queries.push_back(line);
    result.sanitizer_reports = sanitizer_reports(workdir);
    return true;
}

// The loader's own words when it finds no board-identity library.
bool loader_found_no_library(const Result &r)
{
    return r.status == 127 && r.err.find("libvarnel.so.2") != std::string::npos;
}

}  // namespace

Result run(const Scenario &scenario)
{
    Result result;
    const Workdir workdir;
    if (workdir.path.empty()) {
        ADD_FAILURE() << "cannot make a work folder: " << strerror(errno);
        return result;
    }
    DrivenLines driven;
    if (scenario.gpio_pattern) {
        std::string why;
        const std::optional<GpioChip> chip = safe_chip(scenario.gpio_pattern->size(), why);
        if (chip) why = driven.drive(*chip, *scenario.gpio_pattern, result.gpio_values);
        if (!why.empty()) {
            ADD_FAILURE() << "cannot drive the GPIO lines: " << why;
            return result;
        }
    }
    if (!scenario.as_is) {
        launch(scenario, workdir.path, driven.dirs, true, result);
        return result;
    }
    // The library that the loader finds; the double only where there is none.
    if (launch(scenario, workdir.path, {}, false, result) && loader_found_no_library(result)) {
        result.double_stood_in = true;
        launch(scenario, workdir.path, {}, true, result);
    }
    return result;
}

std::map<int, Entry> all_bits(const std::string &value)
{
    std::map<int, Entry> bits;
    for (int bit = 0; bit < 8; ++bit)
        bits[bit] = file(value);
    return bits;
}

}  // namespace sandbox
