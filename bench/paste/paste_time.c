/* paste_time N PROGRAM [ARGUMENTS]: starts PROGRAM on a pseudo-terminal of
   its own (80x25, as its controlling terminal), answers its cursor position
   queries, and once it has written "Enter a = " pastes N bytes as fast as
   the terminal takes them: "2", blanks, then "\r17\r\n" (so rootmod reads
   a = 2, whatever a line holds, and p = 17). The last Enter is CR LF, so
   that no decoder waits its moment for an LF after a lone CR: the time is
   the paste's own. Prints the time in milliseconds from the paste's first
   byte to the program's end, and per pasted byte in nanoseconds. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* The program's output so far, for the prompt; cursor queries answered. */
static char seen[1 << 16];
static size_t seen_length;

static void take_output(int master) {
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i + 3 < n; ++i)
        if (memcmp(buffer + i, "\x1b[6n", 4) == 0 && write(master, "\x1b[1;1R", 6) != 6) exit(1);
    size_t room = sizeof seen - 1 - seen_length;
    size_t keep = (size_t)n < room ? (size_t)n : room;
    memcpy(seen + seen_length, buffer, keep);
    seen_length += keep;
    seen[seen_length] = '\0';
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: paste_time N PROGRAM [ARGUMENTS]\n");
        return 2;
    }
    const size_t size = strtoul(argv[1], NULL, 10);
    const char *tail = "\r17\r\n";
    const size_t tail_length = strlen(tail);
    if (size < tail_length + 1) return 2;
    char *paste = malloc(size);
    paste[0] = '2';
    memset(paste + 1, ' ', size - 1 - tail_length);
    memcpy(paste + size - tail_length, tail, tail_length);
    int master;
    struct winsize size80 = {.ws_row = 25, .ws_col = 80};
    pid_t pid = forkpty(&master, NULL, NULL, &size80);
    if (pid < 0) return 1;
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    /* Until the first question stands there. */
    double deadline = now_ms() + 10000;
    while (strstr(seen, "Enter a = ") == NULL) {
        struct pollfd p = {master, POLLIN, 0};
        if (now_ms() > deadline) {
            fprintf(stderr, "paste_time: no question from %s\n", argv[2]);
            return 1;
        }
        if (poll(&p, 1, 100) > 0) take_output(master);
    }
    double start = now_ms();
    size_t written = 0;
    int status = 0;
    for (;;) {
        struct pollfd p = {master, POLLIN | (written < size ? POLLOUT : 0), 0};
        if (poll(&p, 1, 100) < 0 && errno != EINTR) return 1;
        if (p.revents & POLLIN) take_output(master);
        if ((p.revents & POLLOUT) && written < size) {
            ssize_t n = write(master, paste + written, size - written);
            if (n > 0) written += (size_t)n;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (p.revents & (POLLHUP | POLLERR) && written == size) {
            waitpid(pid, &status, 0);
            break;
        }
    }
    double elapsed = now_ms() - start;
    if (written < size || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "paste_time: %s took %zu of %zu bytes, status %d\n", argv[2], written, size, status);
        return 1;
    }
    printf("%.3f %.1f\n", elapsed, elapsed * 1e6 / (double)size);
    return 0;
}
