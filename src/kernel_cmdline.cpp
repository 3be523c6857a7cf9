#include "kernel_cmdline.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr size_t cmdline_max = 4096;

// Lives for the whole process: the tokens point into it.
char cmdline[cmdline_max + 1];

bool is_delimiter(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Cuts the text into its tokens in place, first to last: the delimiter that
// ends each token becomes a NUL. Runs of delimiters give no empty tokens.
void split_tokens(char *text)
{
    char *p = text;
    while (*p != '\0') {
        if (is_delimiter(*p)) {
            ++p;
            continue;
        }
        while (*p != '\0' && !is_delimiter(*p)) {
            ++p;
        }
        if (*p != '\0') {
            *p++ = '\0';
        }
    }
}

}  // namespace

void read_kernel_cmdline()
{
    const int fd = open("/proc/cmdline", O_RDONLY);
    if (fd < 0) {
        (void)dprintf(STDERR_FILENO, "Error: Could not open kernel cmdline: %m\n");
        exit(1);
    }
    // One read is the whole text: the kernel hands the command line over in a
    // single read, and anything past the buffer is deliberately dropped.
    const ssize_t len = read(fd, cmdline, cmdline_max);
    if (len < 0) {
        (void)dprintf(STDERR_FILENO, "Error: Could not read kernel cmdline: %m\n");
        exit(1);
    }
    close(fd);
    cmdline[len] = '\0';

    // No overlay description consumes the tokens yet; they are cut in place so
    // that the buffer already holds them when one does.
    split_tokens(cmdline);
}
