// The test double of libvarnel.so.2. It appends every name it is asked for to
// the file named by VARNEL_DOUBLE_LOG, one per line, and answers with an
// allocated copy of VARNEL_DOUBLE_VALUE, or with null when that is unset.
// Opening the log also marks the moment of the query in a system-call trace.
// Where it stands in for the device's library at boot, teskel's environment
// is the init system's, so the boot tests switch it with files instead:
//   /run/varnel-double/queries     if it exists and VARNEL_DOUBLE_LOG is
//                                  unset, the log;
//   /run/varnel-double/hang        the query never returns;
//   /run/varnel-double/privileges  if it exists, gets a copy of the process's
//                                  /proc/self/status (its capability sets and
//                                  NoNewPrivs, as teskel was started).
// The last two come before the log is opened, outside what a trace counts as
// teskel's.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "varnel.h"

namespace {

void record(const char *name)
{
    const char *log = getenv("VARNEL_DOUBLE_LOG");
    const int fd = log != nullptr
                       ? open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                       : open("/run/varnel-double/queries", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const size_t len = name == nullptr ? 0 : strlen(name);
    char line[256];
    const size_t keep = len < sizeof line - 1 ? len : sizeof line - 1;
    if (keep > 0) {
        memcpy(line, name, keep);
    }
    line[keep] = '\n';
    (void)!write(fd, line, keep + 1);
    close(fd);
}

void report_privileges()
{
    const int out = open("/run/varnel-double/privileges", O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        return;
    }
    const int in = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t n = 0;
    while (in >= 0 && (n = read(in, buffer, sizeof buffer)) > 0) {
        (void)!write(out, buffer, static_cast<size_t>(n));
    }
    if (in >= 0) {
        close(in);
    }
    close(out);
}

void hang_if_asked()
{
    if (access("/run/varnel-double/hang", F_OK) != 0) {
        return;
    }
    for (;;) {
        sleep(3600);
    }
}

}  // namespace

char *varnel_get_single(const char *name)
{
    report_privileges();
    hang_if_asked();
    record(name);
    const char *value = getenv("VARNEL_DOUBLE_VALUE");
    if (value == nullptr) {
        return nullptr;
    }
    const size_t size = strlen(value) + 1;
    auto *copy = static_cast<char *>(malloc(size));
    if (copy != nullptr) {
        memcpy(copy, value, size);
    }
    return copy;
}
