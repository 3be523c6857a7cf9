/* The plain baseline: teskel's calls in teskel's order, written the obvious
 * way in C, to show what the boot path costs without any of teskel's
 * structure or build settings. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

char *varnel_get_single(const char *name);

static char cmdline[4097];

int main(void)
{
    char *hwid = varnel_get_single("HWID");

    int fd = open("/proc/cmdline", O_RDONLY);
    if (fd < 0) {
        fprintf(stderr, "Error: Could not open kernel cmdline: %m\n");
        exit(1);
    }
    ssize_t len = read(fd, cmdline, 4096);
    if (len < 0) {
        fprintf(stderr, "Error: Could not read kernel cmdline: %m\n");
        exit(1);
    }
    close(fd);
    cmdline[len] = '\0';
    char *rest;
    for (char *token = strtok_r(cmdline, " \t\n", &rest); token;
         token = strtok_r(NULL, " \t\n", &rest)) {
    }

    for (int bit = 0; bit < 8; bit++) {
        char path[64], value[16];
        snprintf(path, sizeof path, "/sys/devices/virtual/gpiomap/cpuid_bit%d/value", bit);
        fd = open(path, O_RDONLY);
        if (fd < 0) break;
        len = read(fd, value, 15);
        if (len < 1 || (value[0] != '0' && value[0] != '1')) {
            fprintf(stderr, "Error: Could not read cpuid bit %d.\n", bit);
            exit(1);
        }
        close(fd);
    }

    if (puts("No matching overlay found to load.") == EOF || fflush(stdout) != 0) {
        fprintf(stderr, "Error: Could not write outcome: %m\n");
        return 1;
    }
    free(hwid);
    return 0;
}
