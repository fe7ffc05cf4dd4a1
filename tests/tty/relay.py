#!/usr/bin/env python3
"""relay.py CONTROL PROGRAM [ARGUMENT...]: runs the program on a
pseudo-terminal of its own and relays the bytes between it and this
terminal, as a remote shell over a slow link does, where the program learns
of a new window size late and its output reaches the terminal late. The test
drives both through the FIFO CONTROL, one command a line:

    size W H   the program's window becomes W x H (it gets SIGWINCH); until
               then it keeps the size it had, whatever this terminal's is
    hold       what the program writes after its next cursor queries
               (ESC [ 6 n, as many as it writes at once) is held back; the
               file CONTROL.held appears once this terminal has answered
               them (in the window it had then)
    release    the held output goes on to the terminal

Ends with the program's exit code, this terminal as it was found.
"""

import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import tty

QUERY = b"\x1b[6n"
ANSWER = re.compile(rb"\x1b\[\d+;\d+R")


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def main():
    control, command = sys.argv[1], sys.argv[2:]
    here = sys.stdin.fileno()
    rows, columns, _, _ = struct.unpack("HHHH", fcntl.ioctl(here, termios.TIOCGWINSZ, b"\0" * 8))
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    set_size(master, columns, rows)
    saved = termios.tcgetattr(here)
    tty.setraw(here)
    commands = os.open(control, os.O_RDWR)  # never at its end, whoever writes
    armed, holding, held, pending = False, False, b"", b""
    unanswered = 0  # the held-back queries' answers still to come
    try:
        while True:
            ready, _, _ = select.select([here, master, commands], [], [])
            if here in ready:
                data = os.read(here, 4096)
                os.write(master, data)
                if unanswered > 0:
                    unanswered -= len(ANSWER.findall(data))
                    if unanswered <= 0:
                        open(control + ".held", "w").close()
            if commands in ready:
                pending += os.read(commands, 4096)
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    word = line.split()
                    if word[:1] == [b"size"]:
                        set_size(master, int(word[1]), int(word[2]))
                    elif word == [b"hold"]:
                        armed = True
                    elif word == [b"release"]:
                        os.write(1, held)
                        holding, held = False, b""
                        os.remove(control + ".held")
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:  # the program has ended
                    break
                if armed and QUERY in data:
                    cut = data.rindex(QUERY) + len(QUERY)
                    os.write(1, data[:cut])
                    unanswered = data[:cut].count(QUERY)
                    data = data[cut:]
                    armed, holding = False, True
                if holding:
                    held += data
                else:
                    os.write(1, data)
    finally:
        termios.tcsetattr(here, termios.TCSAFLUSH, saved)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
