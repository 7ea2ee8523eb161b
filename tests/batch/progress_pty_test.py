#!/usr/bin/env python3
"""voxthin-batch's progress line and summary on a pseudo-terminal, as a user sees them.

Usage: progress_pty_test.py VOXTHIN_BATCH VOXTHIN_MAKEVOC

On terminals of 40 and 80 columns, with a source whose name has 100 characters, one at a
time and several at once: every state of the line and every line fits the terminal, the
last state shows 100%, the summary follows it; on a pipe nothing but the messages.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

import fcntl
import termios

SUMMARY = re.compile(r"^\d+ converted, \d+ skipped, \d+ failed in \d+\.\d s$")
ERASE = "\x1b[K"
# What the converter says of a text file given as a source.
NOT_A_SOURCE = ("not a voice file, nor a sound file that libsndfile reads "
                "(Format not recognised.)")


def run_on_terminal(command, columns, cwd):
    """Runs the command with standard error on a new pseudo-terminal of `columns`; gives
    its status, its standard output and what the terminal received."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, columns, 0, 0))
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    received = b""
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO once the last writer has closed the terminal
            break
        if not data:
            break
        received += data
    os.close(master)
    output = process.stdout.read()
    process.stdout.close()
    return process.wait(), output.decode(), received.decode()


def screen_lines(received):
    """The states the terminal showed: the text between carriage returns and line
    breaks, each erase-to-end-of-line taken out."""
    states = []
    for line in received.replace("\r\n", "\n").split("\n"):
        for state in line.split("\r"):
            states.append(state.replace(ERASE, ""))
    return states


def main():
    batch, makevoc = sys.argv[1], sys.argv[2]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="voxthin-pty-") as work:
        long_name = "n" * 96 + ".VOC"
        assert len(long_name) == 100
        subprocess.run([makevoc, "--samples", "3000000", os.path.join(work, long_name)],
                       check=True)
        for n in range(5):
            subprocess.run([makevoc, "--samples", str(20000 + n), os.path.join(work, f"s{n}.voc")],
                           check=True)
        with open(os.path.join(work, "bad.voc"), "w") as bad:
            bad.write("not a voice file\n")
        os.mkdir(os.path.join(work, "out"))
        sources = [long_name] + [f"s{n}.voc" for n in range(5)] + ["bad.voc"]

        for columns in (40, 80):
            for jobs in ("1", "3"):
                what = f"{columns} columns, -j {jobs}"
                command = [batch, "-r", "8000", "-j", jobs, "-o", "out"] + sources
                status, output, received = run_on_terminal(command, columns, work)
                check(status == 1, f"{what}: status {status}, expected 1 (bad.voc)")
                check(output == "", f"{what}: standard output {output!r}")
                states = [state for state in screen_lines(received) if state]
                # Every state of the progress line and the summary; a message is a whole
                # line of its own, which the terminal may wrap.
                for state in states:
                    if not state.startswith("voxthin-batch: "):
                        check(len(state) < columns, f"{what}: {len(state)} characters: {state!r}")
                check(any(long_name[:4] in state and "..." in state for state in states),
                      f"{what}: the long name is never shown shortened: {states!r}")
                # The message about bad.voc, the last state of the line, the summary.
                check(states.count("voxthin-batch: bad.voc: " + NOT_A_SOURCE) == 1,
                      f"{what}: the message is not there once as a line of its own: {states!r}")
                check(len(states) >= 2 and "100%" in states[-2] and "7/7" in states[-2],
                      f"{what}: the last state is not 7/7 at 100%: {states[-2:]!r}")
                check(states[-1].startswith("6 converted, 0 skipped, 1 failed"),
                      f"{what}: no summary at the end: {states[-1:]!r}")
                check(received.endswith("\r\n"), f"{what}: the summary does not end the line")

        # With -v the lines and the summary go to standard output, the line stays on the
        # terminal.
        status, output, received = run_on_terminal(
            [batch, "-v", "-r", "8000", "-o", "out", "s0.voc", "s1.voc"], 80, work)
        check(status == 0, f"-v: status {status}")
        lines = output.splitlines()
        check(len(lines) == 3 and SUMMARY.match(lines[-1]) is not None,
              f"-v: standard output {output!r}")
        check("100%" in received
              and not any(SUMMARY.match(state) for state in screen_lines(received)),
              f"-v: the terminal got {received!r}")

        # On a pipe: no progress, no summary, only the message.
        result = subprocess.run([batch, "-r", "8000", "-o", "out"] + sources, cwd=work,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True)
        check(result.returncode == 1, f"pipe: status {result.returncode}")
        check(result.stderr == "voxthin-batch: bad.voc: " + NOT_A_SOURCE + "\n",
              f"pipe: standard error {result.stderr!r}")
        check(result.stdout == "", f"pipe: standard output {result.stdout!r}")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("passed")


if __name__ == "__main__":
    main()
