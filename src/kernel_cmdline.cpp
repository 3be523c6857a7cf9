#include "kernel_cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t cmdline_max = 4096;

// Lives for the whole process: the tokens point into it.
char cmdline[cmdline_max + 1];

}  // namespace

void read_kernel_cmdline()
{
    const int fd = open("/proc/cmdline", O_RDONLY);
    if (fd < 0) {
        (void)fprintf(stderr, "Error: Could not open kernel cmdline: %m\n");
        exit(1);
    }
    // One read is the whole text: the kernel hands the command line over in a
    // single read, and anything past the buffer is deliberately dropped.
    const ssize_t len = read(fd, cmdline, cmdline_max);
    if (len < 0) {
        (void)fprintf(stderr, "Error: Could not read kernel cmdline: %m\n");
        exit(1);
    }
    close(fd);
    cmdline[len] = '\0';

    // No overlay description consumes the tokens yet; they are cut in place so
    // that the buffer already holds them when one does.
    char *rest = nullptr;
    for (char *token = strtok_r(cmdline, " \t\n", &rest); token != nullptr;
         token = strtok_r(nullptr, " \t\n", &rest)) {
    }
}
