// The test double of libvarnel.so.2. It appends every name it is asked for to
// the file named by VARNEL_DOUBLE_LOG, one per line, and answers with an
// allocated copy of VARNEL_DOUBLE_VALUE, or with null when that is unset.
// Opening the log also marks the moment of the query in a system-call trace.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "varnel.h"

namespace {

void record(const char *name)
{
    const char *log = getenv("VARNEL_DOUBLE_LOG");
    if (log == nullptr) {
        return;
    }
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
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

}  // namespace

char *varnel_get_single(const char *name)
{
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
