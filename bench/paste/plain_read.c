/* The least a program can do with a paste: asks "Enter a = " on its terminal
   in raw mode and reads what comes, 256 bytes at a time as the programs'
   terminal layer reads, until two carriage returns have come (a paste as
   paste_time sends it). The measure of the paste's cost beside a program's. */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
    int tty = open("/dev/tty", O_RDWR);
    if (tty < 0) return 1;
    struct termios was, raw;
    tcgetattr(tty, &was);
    raw = was;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    if (write(tty, "Enter a = ", 10) != 10) return 1;
    char buffer[256];
    int returns = 0;
    while (returns < 2) {
        ssize_t n = read(tty, buffer, sizeof buffer);
        if (n <= 0) return 1;
        for (ssize_t i = 0; i < n; ++i) returns += buffer[i] == '\r';
    }
    tcsetattr(tty, TCSANOW, &was);
    return 0;
}
