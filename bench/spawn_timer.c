/* Starts each of several commands many times, in turn, and prints for each
 * the median wall time of one run (from spawn to reaped) and its peak
 * resident memory. Taking the commands in turn spreads any drift in the
 * machine's speed over all of them alike.
 *
 * usage: spawn_timer RUNS -- CMD [ARG...] [-- CMD [ARG...]]...
 * prints: one line per command: "<median microseconds> <peak KiB> <paired
 * ratio> <its first quartile> <its third quartile> <step ratio> <its first
 * quartile> <its third quartile>", the paired ratio being the median, over
 * the rounds, of the command's time over the first command's time in the
 * same round, and the step ratio the same over the command just before it
 * (1 for the first): a chain of commands that each add a layer to the one
 * before reads off each layer's cost. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#define MAX_COMMANDS 8

extern char **environ;

static int compare(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    if (argc < 4 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: %s RUNS -- CMD [ARG...] [-- CMD [ARG...]]...\n", argv[0]);
        return 2;
    }
    int runs = atoi(argv[1]);
    char **commands[MAX_COMMANDS];
    int count = 0;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            if (count == MAX_COMMANDS || i + 1 >= argc) {
                fprintf(stderr, "spawn_timer: too many or empty commands\n");
                return 2;
            }
            commands[count++] = &argv[i + 1];
        }
    }
    double *times = calloc((size_t)count * (size_t)runs, sizeof *times);
    long peak[MAX_COMMANDS] = {0};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (times == NULL) return 2;

    for (int run = -runs / 10; run < runs; run++) { /* a tenth more, unrecorded, to warm up */
        for (int c = 0; c < count; c++) {
            struct timespec start, end;
            pid_t pid;
            int status;
            struct rusage usage;
            clock_gettime(CLOCK_MONOTONIC, &start);
            if (posix_spawn(&pid, commands[c][0], &actions, NULL, commands[c], environ) != 0) {
                perror(commands[c][0]);
                return 2;
            }
            if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
                WEXITSTATUS(status) != 0) {
                fprintf(stderr, "spawn_timer: %s failed\n", commands[c][0]);
                return 2;
            }
            clock_gettime(CLOCK_MONOTONIC, &end);
            if (run < 0) continue;
            times[c * runs + run] = (double)(end.tv_sec - start.tv_sec) * 1e6 +
                                    (double)(end.tv_nsec - start.tv_nsec) / 1e3;
            if (usage.ru_maxrss > peak[c]) peak[c] = usage.ru_maxrss;
        }
    }
    /* Each run's time over the first command's in the same round: the
     * machine's drift cancels out of the pair. */
    double *ratios = calloc((size_t)count * (size_t)runs, sizeof *ratios);
    double *steps = calloc((size_t)count * (size_t)runs, sizeof *steps);
    if (ratios == NULL || steps == NULL) return 2;
    for (int c = 0; c < count; c++) {
        for (int run = 0; run < runs; run++) {
            ratios[c * runs + run] = times[c * runs + run] / times[run];
            steps[c * runs + run] = times[c * runs + run] / times[(c > 0 ? c - 1 : 0) * runs + run];
        }
    }
    for (int c = 0; c < count; c++) {
        qsort(times + c * runs, (size_t)runs, sizeof *times, compare);
        qsort(ratios + c * runs, (size_t)runs, sizeof *ratios, compare);
        qsort(steps + c * runs, (size_t)runs, sizeof *steps, compare);
        printf("%.1f %ld %.3f %.3f %.3f %.3f %.3f %.3f\n", times[c * runs + runs / 2], peak[c],
               ratios[c * runs + runs / 2], ratios[c * runs + runs / 4],
               ratios[c * runs + (3 * runs) / 4], steps[c * runs + runs / 2],
               steps[c * runs + runs / 4], steps[c * runs + (3 * runs) / 4]);
    }
    free(steps);
    free(ratios);
    free(times);
    return 0;
}
