"""Every write is checked: a write that fails (a full device, a full file
system, a closed descriptor) gives one line on standard error and status 74,
whatever the status would have been; a reader that closed early ends the
program quietly, by SIGPIPE as the shell's own tools end, except in the
dialogue, which keeps its own status. The dialogue's report is held in a
pseudo-terminal of its own."""

import errno
import os
import pty
import re
import select
import signal
import struct
import subprocess
import tempfile
import time

from cli import SOURCE, ProgramTest, Run, expect

LOST = 74
BIG = ["9", "123456789012345678", "5", "333333333333333333"]  # 38 188 bytes of text


def run_with(args, stdout=None, stderr=subprocess.PIPE, close_stdout=False, ignore_sigpipe=False):
    """Runs without a terminal, standard output and error where asked."""
    def setup():
        if close_stdout:
            os.close(1)
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    result = subprocess.run(list(args), stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                            start_new_session=True, timeout=60, preexec_fn=setup,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    err = result.stderr.decode("utf-8", errors="replace") if result.stderr is not None else ""
    return Run(list(args), result.returncode, "", err)


def closed_pipe():
    """The writing end of a pipe whose reader has gone."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


def lost_line(name, code):
    return "%s: cannot write the text: %s\n" % (name, os.strerror(code))


def writers(programs):
    """Every kind of run that writes standard output: (args, the status when nothing is lost)."""
    return [([programs["mulwalk"]] + BIG, 0), ([programs["rootmod"], "2", "17"], 0),
            ([programs["rootmod"], "2", "0"], 200), ([programs["rootmod"], "abc", "17"], 106),
            ([programs["rootmod"], "--help"], 0), ([programs["mulwalk"], "-h"], 0),
            ([programs["rootmod"], "--version"], 0)]


def dialogue(program, keys, stdout):
    """Runs the program's dialogue in a pseudo-terminal of 80x25, standard
    output as `stdout` says ("full", "closed" or "closed pipe"), and types the
    keys once it asks; gives its status and standard error."""
    err_read, err_write = os.pipe()
    pid, master = pty.fork()
    if pid == 0:  # the child: nothing but system calls, then the program
        try:
            import fcntl
            import termios
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # as a shell leaves it, not as Python does
            os.dup2(err_write, 2)
            if stdout == "full":
                os.dup2(os.open("/dev/full", os.O_WRONLY), 1)
            elif stdout == "closed":
                os.close(1)
            else:
                os.dup2(closed_pipe(), 1)
            os.execv(program, [program])
        finally:
            os._exit(127)
    os.close(err_write)
    seen, typed = b"", False
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            for _ in range(chunk.count(b"\x1b[6n")):
                os.write(master, b"\x1b[1;1R")
            seen += chunk
        if not typed and b"Enter a = " in seen:
            os.write(master, keys)
            typed = True
    else:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    os.close(master)
    with os.fdopen(err_read, "rb") as f:
        err = f.read().decode("utf-8", errors="replace")
    code = os.waitstatus_to_exitcode(status)
    return Run([program, "(dialogue)", keys, "stdout " + stdout], code, seen.decode("utf-8", "replace"), err)


class Writes(ProgramTest):
    """Lost writes, readers gone, and the statuses that say so."""

    def test_a_lost_write_gives_status_74_and_says_why(self):
        programs = self.programs
        for args, _ in writers(programs):
            name = os.path.basename(args[0])
            with open("/dev/full", "wb") as full:
                r = run_with(args, stdout=full)
            expect((r.code, r.err) == (LOST, lost_line(name, errno.ENOSPC)), "%r > /dev/full" % args[1:], r)
            r = run_with(args, close_stdout=True)
            expect((r.code, r.err) == (LOST, lost_line(name, errno.EBADF)), "%r >&-" % args[1:], r)
        # Standard error lost: the usage, a refused answer, a missing one.
        for args in ([programs["rootmod"], "--bogus"], [programs["rootmod"], "1"],
                     [programs["mulwalk"], "1", "999", "1", "9"], [programs["rootmod"], "", "17"]):
            with open("/dev/full", "wb") as full:
                r = run_with(args, stdout=subprocess.DEVNULL, stderr=full)
            expect(r.code == LOST, "%r 2> /dev/full" % args[1:], r)

    def test_a_full_file_system_is_a_lost_write(self):
        programs = self.programs
        folder = tempfile.mkdtemp(prefix="writes-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", folder],
                                 capture_output=True).returncode == 0
        if not mounted:
            os.rmdir(folder)
            self.skipTest("no tmpfs can be mounted here (only root can); /dev/full stands for it")
        try:
            path = os.path.join(folder, "text")
            with open(path, "wb") as file:
                r = run_with([programs["mulwalk"]] + BIG, stdout=file)
            expect((r.code, r.err) == (LOST, lost_line("mulwalk", errno.ENOSPC)), "mulwalk > a full file", r)
            expect(0 < os.path.getsize(path) < 38188, "the file holds only the part that fitted", r)
            os.remove(path)
            # A small text fits: no error.
            with open(path, "wb") as file:
                r = run_with([programs["rootmod"], "2", "17"], stdout=file)
            expect((r.code, r.err) == (0, ""), "rootmod 2 17 > a file with room", r)
        finally:
            subprocess.run(["umount", folder], check=True)
            os.rmdir(folder)

    def test_a_reader_that_closed_early_ends_the_program_quietly(self):
        programs = self.programs
        for args, _ in writers(programs):
            # Whether or not the parent left SIGPIPE ignored.
            for ignored in (False, True):
                pipe = closed_pipe()
                try:
                    r = run_with(args, stdout=pipe, ignore_sigpipe=ignored)
                finally:
                    os.close(pipe)
                expect((r.code, r.err) == (-signal.SIGPIPE, ""),
                       "%r | (reader gone)%s: ended by SIGPIPE, nothing said" % (
                           args[1:], ", SIGPIPE ignored" if ignored else ""), r)
        pipe = closed_pipe()
        try:
            r = run_with([programs["rootmod"], "--bogus"], stdout=subprocess.DEVNULL, stderr=pipe,
                         ignore_sigpipe=True)
        finally:
            os.close(pipe)
        expect(r.code == -signal.SIGPIPE, "the usage to a reader gone", r)


    def test_the_dialogues_report_is_written_or_said_to_be_lost(self):
        programs = self.programs
        rootmod = programs["rootmod"]
        # The reader has gone (rootmod | true): the report is lost quietly, the
        # status is the program's own.
        r = dialogue(rootmod, b"abc\r", "closed pipe")
        expect((r.code, r.err) == (106, ""), "rootmod | true, answer abc: status 106, nothing said", r)
        for stdout, code in (("full", errno.ENOSPC), ("closed", errno.EBADF)):
            r = dialogue(rootmod, b"abc\r", stdout)
            expect((r.code, r.err) == (LOST, lost_line("rootmod", code)),
                   "answer abc, the report to %s stdout: status 74 and why" % stdout, r)
            # Nothing for standard output, nothing lost.
            r = dialogue(rootmod, b"2\r17\r", stdout)
            expect((r.code, r.err) == (0, ""), "a dialogue that writes no report, %s stdout" % stdout, r)

    def test_the_statuses_are_documented(self):
        programs = self.programs
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        for code in ("74", "141"):
            expect(re.search(r"^\| %s \| \S" % code, readme, re.M), "the README's table has status %s" % code)
            for name, path in programs.items():
                help_text = subprocess.run([path, "--help"], capture_output=True).stdout.decode()
                section = help_text.split("\nEXIT STATUS\n", 1)[1]
                expect(re.search(r"^  %s  +\S" % code, section, re.M),
                       "%s --help's EXIT STATUS has %s" % (name, code))
