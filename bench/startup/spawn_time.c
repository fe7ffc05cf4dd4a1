/* spawn_time N PROGRAM [ARGUMENTS]: starts PROGRAM N times, one after the
   other, with standard output to /dev/null, and prints the median time of a
   whole run (posix_spawn to waitpid) in milliseconds, then the least. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: spawn_time N PROGRAM [ARGUMENTS]\n");
        return 2;
    }
    int n = atoi(argv[1]);
    double *times = malloc(sizeof *times * (n > 0 ? n : 1));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < n; i++) {
        double start = now_ms();
        pid_t pid;
        int status;
        if (posix_spawn(&pid, argv[2], &actions, NULL, argv + 2, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            fprintf(stderr, "spawn_time: %s did not run\n", argv[2]);
            return 1;
        }
        times[i] = now_ms() - start;
    }
    qsort(times, n, sizeof *times, by_value);
    printf("%.3f %.3f\n", times[n / 2], times[0]);
    return 0;
}
