/* Runs a command as a child subreaper, so that whatever it leaves behind is
 * reparented here instead of to init, and counts it: every process that
 * outlives the command, still running or already ended, is left behind.
 * After the command ends, prints one marked line for each such process with
 * its name, then waits for them all (20 s at most) and says how long that
 * took:
 *   @@left NAME        (one line each; none when nothing was left)
 *   @@left-count N
 *   @@left-gone MS     (or @@left-stuck N after 20 s)
 * Exits with the command's own status. It belongs to the boot test alone.
 * usage: subreaper CMD [ARG...] */
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Prints "@@left NAME" for each process whose parent is this one; returns
 * how many. */
static int list_children(void)
{
    const pid_t self = getpid();
    int count = 0;
    DIR *proc = opendir("/proc");
    if (proc == NULL) return 0;
    for (struct dirent *entry; (entry = readdir(proc)) != NULL;) {
        char path[300], line[256], name[64] = "?";
        long ppid = -1;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        snprintf(path, sizeof path, "/proc/%s/status", entry->d_name);
        FILE *status = fopen(path, "r");
        if (status == NULL) continue;
        while (fgets(line, sizeof line, status) != NULL) {
            if (strncmp(line, "Name:", 5) == 0) sscanf(line + 5, "%63s", name);
            if (strncmp(line, "PPid:", 5) == 0) ppid = strtol(line + 5, NULL, 10);
        }
        fclose(status);
        if (ppid == self) {
            printf("@@left %s\n", name);
            ++count;
        }
    }
    closedir(proc);
    return count;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: subreaper CMD [ARG...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("subreaper: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror("subreaper: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    fflush(stdout);
    /* Whatever the command orphaned is our child now, running or a zombie. */
    const int left = list_children();
    printf("@@left-count %d\n", left);
    const double start = now_ms();
    int gone = 0;
    while (gone < left && now_ms() - start < 20000) {
        if (waitpid(-1, NULL, WNOHANG) > 0) {
            ++gone;
        } else {
            usleep(10000);
        }
    }
    if (gone < left) {
        printf("@@left-stuck %d\n", left - gone);
    } else if (left > 0) {
        printf("@@left-gone %.0f\n", now_ms() - start);
    }
    fflush(stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
