/* The floor of teskel's design: the board-identity query, the nine files
 * opened, read once and closed, and the outcome written, with nothing else:
 * no checks, no tokens, no error lines. No real program can cost less. */
#include <fcntl.h>
#include <unistd.h>

char *varnel_get_single(const char *name);

static char cmdline[4097];
static char path[] = "/sys/devices/virtual/gpiomap/cpuid_bit0/value";

int main(void)
{
    (void)varnel_get_single("HWID");
    int fd = open("/proc/cmdline", O_RDONLY);
    (void)!read(fd, cmdline, 4096);
    close(fd);
    for (char bit = '0'; bit < '8'; bit++) {
        char value[16];
        path[sizeof "/sys/devices/virtual/gpiomap/cpuid_bit" - 1] = bit;
        fd = open(path, O_RDONLY);
        (void)!read(fd, value, 15);
        close(fd);
    }
    (void)!write(STDOUT_FILENO, "No matching overlay found to load.\n", 35);
    return 0;
}
