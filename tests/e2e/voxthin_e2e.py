#!/usr/bin/env python3
"""End-to-end tests of the full-screen program: voxthin in tmux at 80 x 25, typed at a
shell like a person would, on voice files that voxthin-makevoc writes into a fresh
directory. A finished target must hold the bytes that the rules give for the source and
rate, worked out here in single precision.

Usage: voxthin_e2e.py VOXTHIN MAKEVOC SCENARIO   (exit 0 passed, 1 failed, 77 skipped)

Each scenario works in a directory of its own: the program runs in its "work" folder,
which holds only the fixtures and what the program makes; the terminal modes and the
error reports are written next to it.
"""

import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from tmux_pane import Failure, Pane, Skipped, check, run_test, tool_run

# Rows of the 80 x 25 screen (1-based) and what the layout puts on them.
SOURCE_FIELD_ROW = 11
TARGET_FIELD_ROW = 14
SAMPLE_RATE_ROW = 17
NEW_RATE_ROW = 18
FILE_SIZE_ROW = 19
COMPLETED_ROW = 20
MESSAGE_ROW = 21
MESSAGE_COLUMN = 29  # inside MainPanel's frame, 0-based
PANEL_LEFT = "       ║"  # screen columns 1 to 8: blanks and MainPanel's left border
PANEL_WIDTH = 49

SONG_RATE = 22222  # time constant 211, voxthin-makevoc's default
SONG_SIZE = 22222 + 33  # the prefix, the samples and the terminator
NEW_RATE = "11000"  # gives the time constant 162
NEW_TIME_CONSTANT = 162
# Hundreds of chunks: an ESC typed with the rate stops the first, one seen late would
# leave more than the prefix in the target.
LARGE_SAMPLES = 2_000_000

# Between keys typed one after the other: longer than the wait that tells ESC alone
# from the start of a key sequence or Alt with a key (25 ms).
KEY_GAP = 0.2

KEEP_QUESTION = "Keep File? (Y/N)   "
DELETED_NOTICE = "File Deleted.   "
USAGE_TEXT = b"Usage: VOXTHIN [SourceFile.VOC ] [TargetFile.VOC]\n\n\n"

STATUS = re.compile(r"^status=(\d+) *$")


def f32(value):
    """`value` rounded to single precision, as the program stores every rate and position."""
    return struct.unpack("f", struct.pack("f", value))[0]


def rate_of_time_constant(tc):
    return abs(f32(1_000_000.0 / (tc - 256)))


def time_constant_for_rate(rate):
    """Four below 256 - 1,000,000 div rate, so that the rate it gives lies below the one
    asked for."""
    return 252 - 1_000_000 // rate


def kept_samples(source, step):
    """The bytes at positions 1, 1 + step, ... (added up in single precision, from 1 again
    in every chunk of 4096 source bytes after the 32-byte prefix)."""
    kept = bytearray()
    done, size = 32, len(source)
    if size <= done:
        return kept
    full = min(size - done, 4096)

    def pick(length):
        chunk = source[done:done + length]
        x, n = 1.0, float(length)
        while x <= n:
            kept.append(chunk[int(math.floor(x)) - 1])
            x = f32(x + step)

    while True:
        pick(full)
        done += full
        if full > size - done:
            pick(size - done)
            return kept


def expected_target(source, rate):
    """The finished target by the rules: the source's prefix with the block length (the
    samples + 2) and the new time constant patched in, the kept samples, the terminator."""
    tc = time_constant_for_rate(int(rate))
    step = f32(rate_of_time_constant(source[30]) / rate_of_time_constant(tc))
    samples = kept_samples(source, step)
    head = bytearray(source[:32])
    head[27:30] = (len(samples) + 2).to_bytes(3, "little")
    head[30] = tc
    return bytes(head) + bytes(samples) + b"\0"


def panel_row(text):
    """A row of MainPanel as captured: the interior text, then the right border."""
    return (PANEL_LEFT + text.ljust(PANEL_WIDTH) + "║").rstrip()


def status_row(head, number):
    """A status line: its head's colon stands in column 20 of the window, the number's
    digits begin in column 23."""
    return panel_row(head.rjust(21) + "  " + str(number))


def message_row(text):
    return panel_row(" " * MESSAGE_COLUMN + text)


def row(screen, number):
    return screen[number - 1].rstrip()


def field_text(screen, number):
    """The text inside a form field's box on the given row; None where no box is."""
    line = screen[number - 1]
    start = line.find("│") + 1
    end = line.find("│", start)
    return line[start:end].rstrip() if start > 0 and end > 0 else None


def shown(screen):
    return "\n".join(line.rstrip() for line in screen)


class Scene:
    """One scenario's directory, tools and pane. The program is found on the shell's
    PATH, so the lines typed read as a person would type them."""

    def __init__(self, tools, name, columns=80, rows=25):
        self.voxthin, self.makevoc = tools
        self.name, self.columns, self.rows = name, columns, rows
        self.immutable = []

    def __enter__(self):
        self.previous_dir = os.getcwd()
        self.root = tempfile.mkdtemp(prefix="voxthin-%s-" % self.name, dir=self.previous_dir)
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)
        os.chdir(self.work)
        os.environ["PATH"] = os.path.dirname(self.voxthin) + os.pathsep + os.environ["PATH"]
        self.pane = Pane(self.name, self.columns, self.rows)
        return self

    def __exit__(self, *exc):
        # The server leaves its socket behind when it is killed.
        socket_path = self.pane.flag("socket_path")
        self.pane.close()
        if socket_path and os.path.exists(socket_path):
            os.remove(socket_path)
        os.chdir(self.previous_dir)
        for path in self.immutable:
            subprocess.run(["chattr", "-i", path], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def beside(self, name):
        """A file next to the work folder, which the program never sees."""
        return os.path.join(self.root, name)

    def make_voc(self, name, samples=None):
        command = [self.makevoc]
        if samples is not None:
            command += ["--samples", str(samples)]
        subprocess.run(command + [self.path(name)], check=True)
        return read_bytes(self.path(name))

    def target_in_progress(self, head=None):
        """What the program holds open in the work folder besides the source: the target
        it writes, which has no name there until it is complete (its first `head` bytes
        when given). None when there is none."""
        fds = "/proc/%d/fd" % self.pane.child_pid()
        for fd in os.listdir(fds):
            try:
                link = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if link.startswith(self.work + "/") and link != self.path("SONG.VOC"):
                with open(os.path.join(fds, fd), "rb") as f:
                    return f.read() if head is None else f.read(head)
        return None

    def snapshot(self):
        """Every entry of the work folder: what it is and holds, its inode and time."""
        entries = {}
        for name in sorted(os.listdir(self.work)):
            path = self.path(name)
            info = os.lstat(path)
            if os.path.islink(path):
                content = "link to " + os.readlink(path)
            else:
                content = read_bytes(path)
            entries[name] = (content, info.st_ino, info.st_mtime_ns)
        return entries

    def make_immutable(self, name):
        if os.geteuid() != 0:
            raise Skipped("the immutable flag needs root (an ordinary user may not set it)")
        # chattr missing is a reason to skip as chattr failing is (a file system without
        # the flag), never a fault of the program.
        result = tool_run(["chattr", "+i", self.path(name)], capture_output=True, text=True)
        if result.returncode != 0:
            raise Skipped("chattr +i is not available here: %s" % result.stderr.strip())
        self.immutable.append(self.path(name))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def start(scene, command):
    """Types the command at the prompt of a cleared screen, with the status echo and the
    terminal modes before and after around it, and presses Enter. Gives the screen as it
    stood just before Enter."""
    pane = scene.pane
    for name in ("modes-before", "modes-after"):
        if os.path.exists(scene.beside(name)):
            os.remove(scene.beside(name))
    line = "stty -g >../modes-before; %s; echo status=$?; stty -g >../modes-after" % command
    pane.type_on_cleared_screen("clear", line)
    before = pane.capture()
    pane.send("Enter")
    return before


def finished(screen):
    return any(STATUS.match(line) for line in screen)


def exit_status(scene):
    """Waits for the shell's echo of the program's status and the modes after it."""
    pane = scene.pane
    pane.wait_for(lambda: finished(pane.capture()), "the exit status")
    modes_after = scene.beside("modes-after")
    pane.wait_for(lambda: os.path.exists(modes_after) and os.path.getsize(modes_after) > 0,
                  "the terminal modes after the program")
    return next(int(STATUS.match(line).group(1)) for line in pane.capture() if STATUS.match(line))


def watch_until_exit(scene, timeout=15.0):
    """Captures the pane as fast as it can until the status shows: what the program
    shows only while its closing tone plays (about 0.4 s) is in one of these."""
    pane = scene.pane
    screens = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        screen = pane.capture()
        screens.append(screen)
        if finished(screen):
            return screens
    raise Failure("the program did not end; the screen shows:\n" + shown(pane.capture()))


def took_over_until_exit(scene, timeout=15.0):
    """Whether the pane went to the alternate screen at any time before the status."""
    pane = scene.pane
    took_over = False
    deadline = time.monotonic() + timeout
    while not finished(pane.capture()):
        check(time.monotonic() < deadline, "the program did not end:\n" + shown(pane.capture()))
        took_over = took_over or pane.flag("alternate_on") == "1"
    return took_over


def check_modes_restored(scene):
    with open(scene.beside("modes-before")) as before, open(scene.beside("modes-after")) as after:
        check(before.read() == after.read(), "the terminal modes differ after the program")
    pane = scene.pane
    for flag, value in (("alternate_on", "0"), ("cursor_flag", "1"), ("mouse_any_flag", "0")):
        check(pane.flag(flag) == value, "%s is %s after the program" % (flag, pane.flag(flag)))


def check_shell_screen_back(scene, before, status):
    """The text that stood before the program is back, the status right under it."""
    screen = scene.pane.capture()
    command_row = max(i for i, line in enumerate(before) if line.strip())
    for number in range(command_row + 1):
        check(screen[number] == before[number],
              "row %d not restored:\n  shown  %r\n  before %r"
              % (number + 1, screen[number], before[number]))
    check(screen[command_row + 1].rstrip() == "status=%d" % status,
          "after the command: %r, expected the status %d" % (screen[command_row + 1], status))
    check_modes_restored(scene)


def wait_for_form(scene, source, target, alternate_screen=True):
    pane = scene.pane

    def holds_names():
        screen = pane.capture()
        return (field_text(screen, SOURCE_FIELD_ROW), field_text(screen, TARGET_FIELD_ROW)) == (
            source, target)

    pane.wait_for(holds_names, "the form holding %r and %r" % (source, target))
    check(pane.flag("alternate_on") == ("1" if alternate_screen else "0"),
          "the form is %son the alternate screen" % ("not " if alternate_screen else ""))


def accept_names_and_rate(scene, after_rate=()):
    """Enter twice in the form, then the new rate and Enter (and whatever keys follow in
    the same send-keys call)."""
    pane = scene.pane
    pane.send("Enter", "Enter")
    pane.wait_for(lambda: row(pane.capture(), SAMPLE_RATE_ROW)
                  == status_row("Sample Rate:", SONG_RATE), "the source rate")
    pane.send(*(list(NEW_RATE) + ["Enter"] + list(after_rate)))


def scenario_typical(scene):
    """SONG and OUT.VOC on the command line, Enter, Enter, 11000, Enter."""
    source = scene.make_voc("SONG.VOC")
    before = start(scene, "voxthin song out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    accept_names_and_rate(scene)
    screens = watch_until_exit(scene)
    final_rows = {
        SAMPLE_RATE_ROW: status_row("Sample Rate:", SONG_RATE),
        NEW_RATE_ROW: status_row("New Rate:", NEW_RATE),
        FILE_SIZE_ROW: status_row("File Size:", SONG_SIZE),
        COMPLETED_ROW: status_row("Completed:", SONG_SIZE),
        MESSAGE_ROW: message_row("Press [ESC] to Exit"),
    }

    def final_screen(screen):
        return (field_text(screen, SOURCE_FIELD_ROW) == "SONG.VOC" and
                field_text(screen, TARGET_FIELD_ROW) == "OUT.VOC" and
                all(row(screen, number) == text for number, text in final_rows.items()))

    check(any(final_screen(screen) for screen in screens),
          "the final count was never shown; last screen before the end:\n"
          + shown(next((s for s in reversed(screens) if not finished(s)), screens[-1])))
    status = exit_status(scene)
    check(status == 0, "status %d, expected 0" % status)
    check(read_bytes(scene.path("OUT.VOC")) == expected_target(source, NEW_RATE),
          "OUT.VOC differs from what the rules give")
    check(read_bytes(scene.path("SONG.VOC")) == source, "SONG.VOC changed")
    check(sorted(os.listdir(scene.work)) == ["OUT.VOC", "SONG.VOC"],
          "files: %s" % sorted(os.listdir(scene.work)))
    check_shell_screen_back(scene, before, 0)


def scenario_escape_form(scene):
    """ESC in the form when it first shows: no file opened, made or removed."""
    scene.make_voc("SONG.VOC")
    write_bytes(scene.path("OUT.VOC"), b"an earlier target")
    files_before = scene.snapshot()
    before = start(scene, "voxthin song out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    scene.pane.send("Escape")
    status = exit_status(scene)
    check(status == 0, "status %d, expected 0" % status)
    check(scene.snapshot() == files_before, "the files changed: %s" % sorted(scene.snapshot()))
    check_shell_screen_back(scene, before, 0)


def start_aborted_run(scene):
    """A large source, ESC typed right after the rate's Enter: the question shows with the
    count of the chunks finished (none) and the partial target holding the prefix."""
    source = scene.make_voc("SONG.VOC", samples=LARGE_SAMPLES)
    before = start(scene, "voxthin song out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    accept_names_and_rate(scene, after_rate=["Escape"])
    pane = scene.pane
    pane.wait_for(lambda: row(pane.capture(), MESSAGE_ROW) == message_row(KEEP_QUESTION),
                  "the question %r" % KEEP_QUESTION)
    screen = pane.capture()
    check(row(screen, FILE_SIZE_ROW) == status_row("File Size:", len(source)),
          "file size line: %r" % row(screen, FILE_SIZE_ROW))
    check(row(screen, COMPLETED_ROW) == status_row("Completed:", 32),
          "count while the question waits: %r" % row(screen, COMPLETED_ROW))
    # The partial target has no name yet: an old one would still be there.
    check(not os.path.exists(scene.path("OUT.VOC")), "OUT.VOC appeared before it was complete")
    check(scene.target_in_progress() == source[:32],
          "the partial target does not hold just the prefix")
    return source, before


def scenario_abort_keep(scene):
    """ESC in the first chunk, then Y (after keys the question ignores): a complete
    voice file of the prefix alone."""
    source, before = start_aborted_run(scene)
    # ESC right before Y, which a terminal may send as Alt+Y, is ESC and Y here.
    scene.pane.send("x", "Enter", "Escape", "Y")
    status = exit_status(scene)
    check(status == 0, "status %d, expected 0" % status)
    # The prefix with the block length (two: the pack byte and the terminator) and the
    # new time constant patched in, then the terminator.
    expected = source[:27] + bytes([2, 0, 0, NEW_TIME_CONSTANT]) + source[31:32] + b"\0"
    target = read_bytes(scene.path("OUT.VOC"))
    check(target == expected, "OUT.VOC holds %s, expected %s" % (target.hex(), expected.hex()))
    check(read_bytes(scene.path("SONG.VOC")) == source, "SONG.VOC changed")
    check_shell_screen_back(scene, before, 0)


def scenario_abort_delete(scene):
    """ESC in the first chunk, then n: the target is gone and the notice shows while the
    closing tone plays."""
    source, before = start_aborted_run(scene)
    scene.pane.send("q", "n")
    screens = watch_until_exit(scene)
    # The notice is shorter than the question; the question's last cells were blanks.
    check(any(row(screen, MESSAGE_ROW) == message_row(DELETED_NOTICE) for screen in screens),
          "%r never shown; the message row read %r" % (
              DELETED_NOTICE, sorted({row(screen, MESSAGE_ROW) for screen in screens})))
    status = exit_status(scene)
    check(status == 0, "status %d, expected 0" % status)
    check(sorted(os.listdir(scene.work)) == ["SONG.VOC"], "files left: %s"
          % sorted(os.listdir(scene.work)))
    check(read_bytes(scene.path("SONG.VOC")) == source, "SONG.VOC changed")
    check_shell_screen_back(scene, before, 0)


def scenario_usage(scene):
    """"?" anywhere: the usage text and two empty lines on standard output, no
    full-screen takeover, no file touched, status 0."""
    scene.make_voc("SONG.VOC")
    files_before = scene.snapshot()
    pane = scene.pane
    before = start(scene, "voxthin ?")
    check(not took_over_until_exit(scene), "the usage text took over the terminal")
    status = exit_status(scene)
    screen = pane.capture()
    command_row = max(i for i, line in enumerate(before) if line.strip())
    check(screen[:command_row + 1] == before[:command_row + 1], "the shell's screen changed")
    check([line.rstrip() for line in screen[command_row + 1:command_row + 5]] ==
          [USAGE_TEXT.decode().split("\n")[0], "", "", "status=0"],
          "after the command:\n" + shown(screen[command_row + 1:command_row + 5]))
    check(status == 0, "status %d, expected 0" % status)
    check_modes_restored(scene)
    for tail in ("/?", "song out?.voc", "file?.voc out.voc"):
        start(scene, "voxthin %s >../usage.txt" % tail)
        status = exit_status(scene)
        check(status == 0, "voxthin %s: status %d, expected 0" % (tail, status))
        text = read_bytes(scene.beside("usage.txt"))
        check(text == USAGE_TEXT, "voxthin %s printed %r" % (tail, text))
    check(scene.snapshot() == files_before, "the files changed: %s" % sorted(scene.snapshot()))


def scenario_replace(scene):
    """An existing OUT.VOC, longer than the new target, is replaced by the conversion."""
    source = scene.make_voc("SONG.VOC")
    write_bytes(scene.path("OUT.VOC"), b"\x55" * (2 * len(source)))
    start(scene, "voxthin song out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    accept_names_and_rate(scene)
    status = exit_status(scene)
    check(status == 0, "status %d, expected 0" % status)
    check(read_bytes(scene.path("OUT.VOC")) == expected_target(source, NEW_RATE),
          "OUT.VOC differs from what the rules give")


def refuse_target(scene, command, target_shown):
    """Enter twice brings the form back with the target field blank; ESC then ends the
    run with status 0."""
    start(scene, command)
    wait_for_form(scene, "SONG.VOC", target_shown)
    pane = scene.pane
    pane.send("Enter", "Enter")
    wait_for_form(scene, "SONG.VOC", "")
    check(row(pane.capture(), SAMPLE_RATE_ROW) == panel_row(" " * 9 + "Sample Rate:"),
          "%s: the run went on past the form" % command)
    pane.send("Escape")
    status = exit_status(scene)
    check(status == 0, "%s: status %d, expected 0" % (command, status))


def scenario_same_file(scene):
    """The source named again as the target by a case variant is refused."""
    scene.make_voc("SONG.VOC")
    files_before = scene.snapshot()
    refuse_target(scene, "voxthin SONG.VOC song.voc", "SONG.VOC")
    check(scene.snapshot() == files_before, "the files changed")


def scenario_unsafe_targets(scene):
    """The source by another path, a hard link or a symbolic link, and a target name with
    a wildcard that matches other files: all refused, nothing removed or changed."""
    scene.make_voc("SONG.VOC")
    scene.make_voc("SAMPLE.VOC", samples=100)
    os.link(scene.path("SONG.VOC"), scene.path("LINK.VOC"))
    os.symlink("SONG.VOC", scene.path("ALIAS.VOC"))
    files_before = scene.snapshot()
    for target, shown_as in (("./song.voc", "./SONG.VOC"), ("link.voc", "LINK.VOC"),
                             ("alias.voc", "ALIAS.VOC"), ("s*.voc", "S*.VOC")):
        refuse_target(scene, "voxthin song.voc %s" % target, shown_as)
        check(scene.snapshot() == files_before, "target %s: the files changed" % target)


def scenario_undeletable(scene):
    """An existing target that cannot be removed: the error report, status 255, the
    terminal given back in working order."""
    scene.make_voc("SONG.VOC")
    old_target = b"an earlier target"
    write_bytes(scene.path("OUT.VOC"), old_target)
    scene.make_immutable("OUT.VOC")
    before = start(scene, "voxthin song out.voc 2>../errors.txt")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    accept_names_and_rate(scene)
    status = exit_status(scene)
    check(status == 255, "status %d, expected 255" % status)
    report = read_bytes(scene.beside("errors.txt")).decode(errors="replace")
    check(report == "voxthin: replace OUT.VOC: Operation not permitted\n", "report: %r" % report)
    check(read_bytes(scene.path("OUT.VOC")) == old_target, "OUT.VOC changed")
    check_shell_screen_back(scene, before, 255)
    pane = scene.pane
    pane.run_line("echo the-shell-answers")
    pane.wait_for(lambda: any(line.rstrip() == "the-shell-answers" for line in pane.capture()),
                  "the shell's answer after the program")


def scenario_file_size_limit(scene):
    """A file size limit below the target's size: the error path with one line, the
    terminal given back, status 255, nothing left and the old target whole."""
    source = scene.make_voc("SONG.VOC", samples=200_000)
    old_target = b"an earlier target"
    write_bytes(scene.path("OUT.VOC"), old_target)
    # bash counts the limit in blocks of 1024 bytes.
    before = start(scene, "(ulimit -f 40; exec voxthin song out.voc) 2>../errors.txt")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    accept_names_and_rate(scene)
    status = exit_status(scene)
    check(status == 255, "status %d, expected 255" % status)
    report = read_bytes(scene.beside("errors.txt")).decode(errors="replace")
    check(report == "voxthin: write OUT.VOC: File too large\n", "report: %r" % report)
    check(read_bytes(scene.path("OUT.VOC")) == old_target, "OUT.VOC changed")
    check(read_bytes(scene.path("SONG.VOC")) == source, "SONG.VOC changed")
    check(sorted(os.listdir(scene.work)) == ["OUT.VOC", "SONG.VOC"],
          "files: %s" % sorted(os.listdir(scene.work)))
    check_shell_screen_back(scene, before, 255)


def scenario_small(scene):
    """58 x 22: one line on standard error and status 1 before anything is drawn."""
    scene.make_voc("SONG.VOC")
    files_before = scene.snapshot()
    pane = scene.pane
    start(scene, "voxthin song out.voc 2>../errors.txt")
    took_over = took_over_until_exit(scene)
    status = exit_status(scene)
    check(status == 1, "status %d, expected 1" % status)
    check(not took_over, "the program took over the terminal")
    report = read_bytes(scene.beside("errors.txt")).decode(errors="replace")
    expected = ("voxthin: the terminal has 58 columns and 22 rows; at least 59 columns and 23 "
                "rows are needed\n")
    check(report == expected, "standard error: %r" % report)
    text = pane.screen_text()
    check(not any(c in text for c in "║═│─┌╔"), "something was drawn:\n" + text)
    check(scene.snapshot() == files_before, "the files changed")
    check_modes_restored(scene)


def scenario_interrupt(scene):
    """Ctrl+C while the question after ESC waits: the terminal is given back, the
    partial target removed, status 128 + SIGINT."""
    source, before = start_aborted_run(scene)
    scene.pane.send("C-c")
    status = exit_status(scene)
    check(status == 128 + signal.SIGINT, "status %d, expected %d" % (status, 128 + signal.SIGINT))
    check(sorted(os.listdir(scene.work)) == ["SONG.VOC"], "files left: %s"
          % sorted(os.listdir(scene.work)))
    check(read_bytes(scene.path("SONG.VOC")) == source, "SONG.VOC changed")
    check_shell_screen_back(scene, before, 128 + signal.SIGINT)


# Sparse, so that it costs no disk: long enough a conversion to be caught while it runs.
CONVERTING_SOURCE_BYTES = 1_900_000_000


def start_long_conversion(scene):
    """A conversion of a long sparse source, under way: gives the source's head and the
    screen before the command."""
    source_path = scene.path("SONG.VOC")
    head = scene.make_voc("SONG.VOC", samples=1000)[:32]
    with open(source_path, "r+b") as f:
        f.truncate(CONVERTING_SOURCE_BYTES)
    before = start(scene, "voxthin song out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    accept_names_and_rate(scene)
    pane = scene.pane

    def converting():
        count = re.search(r"Completed:\s+(\d+)", row(pane.capture(), COMPLETED_ROW))
        return count is not None and int(count.group(1)) > 32

    pane.wait_for(converting, "the count of a conversion under way")
    # Only the head: the target grows by hundreds of megabytes a second meanwhile.
    partial = scene.target_in_progress(32)
    check(partial == head, "no partial target while converting")
    return head, before


def interrupt_conversion(scene, deliver, signal_number):
    """A signal while the conversion runs: the terminal is given back, the target that
    was never completed is removed, the status is 128 + the signal."""
    source_path = scene.path("SONG.VOC")
    head, before = start_long_conversion(scene)
    check(not os.path.exists(scene.path("OUT.VOC")), "OUT.VOC appeared before it was complete")
    pane = scene.pane
    deliver(pane)
    status = exit_status(scene)
    check(status == 128 + signal_number,
          "status %d, expected %d" % (status, 128 + signal_number))
    check(sorted(os.listdir(scene.work)) == ["SONG.VOC"],
          "files left: %s" % sorted(os.listdir(scene.work)))
    with open(source_path, "rb") as f:
        check(f.read(32) == head, "SONG.VOC changed")
    check(os.path.getsize(source_path) == CONVERTING_SOURCE_BYTES, "SONG.VOC changed size")
    check_shell_screen_back(scene, before, 128 + signal_number)


def scenario_converting_sigint(scene):
    interrupt_conversion(scene, lambda pane: pane.send("C-c"), signal.SIGINT)


def scenario_converting_sigterm(scene):
    interrupt_conversion(scene, lambda pane: os.kill(pane.child_pid(), signal.SIGTERM),
                         signal.SIGTERM)


def scenario_converting_sighup(scene):
    interrupt_conversion(scene, lambda pane: os.kill(pane.child_pid(), signal.SIGHUP),
                         signal.SIGHUP)


def scenario_escape_n_together(scene):
    """ESC and N in one write, as they arrive over a slow link, during a long conversion
    over an existing target: ESC stops it, N deletes the partial target, the old target
    stays as it was."""
    old_target = b"an earlier target"
    write_bytes(scene.path("OUT.VOC"), old_target)
    head, before = start_long_conversion(scene)
    scene.pane.send_bytes(b"\x1bn")
    screens = watch_until_exit(scene)
    check(any(row(screen, MESSAGE_ROW) == message_row(DELETED_NOTICE) for screen in screens),
          "%r never shown; the message row read %r" % (
              DELETED_NOTICE, sorted({row(screen, MESSAGE_ROW) for screen in screens})))
    status = exit_status(scene)
    check(status == 0, "status %d, expected 0" % status)
    check(read_bytes(scene.path("OUT.VOC")) == old_target, "OUT.VOC changed")
    check(sorted(os.listdir(scene.work)) == ["OUT.VOC", "SONG.VOC"],
          "files: %s" % sorted(os.listdir(scene.work)))
    with open(scene.path("SONG.VOC"), "rb") as f:
        check(f.read(32) == head, "SONG.VOC changed")
    check_shell_screen_back(scene, before, 0)


def interrupt_dialog(scene, at_rate_prompt):
    """Ctrl+C in the form or at the rate prompt: the program ends with 128 + SIGINT and
    no file is created, changed or removed (an existing target included)."""
    scene.make_voc("SONG.VOC", samples=5000)
    write_bytes(scene.path("OUT.VOC"), b"keep me")
    files_before = scene.snapshot()
    before = start(scene, "voxthin song out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC")
    pane = scene.pane
    if at_rate_prompt:
        pane.send("Enter", "Enter")
        pane.wait_for(lambda: row(pane.capture(), SAMPLE_RATE_ROW)
                      == status_row("Sample Rate:", SONG_RATE), "the rate prompt")
        pane.send("1", "1")
    pane.send("C-c")
    status = exit_status(scene)
    check(status == 128 + signal.SIGINT, "status %d, expected %d" % (status, 128 + signal.SIGINT))
    check(scene.snapshot() == files_before, "the files changed")
    check_shell_screen_back(scene, before, 128 + signal.SIGINT)


def scenario_form_sigint(scene):
    interrupt_dialog(scene, at_rate_prompt=False)


def scenario_rate_sigint(scene):
    interrupt_dialog(scene, at_rate_prompt=True)


def scenario_unknown_terminal(scene):
    """A terminal type that the system does not know: one line, status 1, no file
    touched, instead of a form that nobody sees waiting for keys."""
    scene.make_voc("SONG.VOC", samples=100)
    files_before = scene.snapshot()
    start(scene, "TERM=no-such-terminal voxthin song out.voc 2>../errors")
    status = exit_status(scene)
    check(status == 1, "status %d, expected 1" % status)
    with open(scene.beside("errors")) as f:
        report = f.read()
    check(report == 'voxthin: cannot use the terminal type "no-such-terminal"\n',
          "standard error: %r" % report)
    check(scene.snapshot() == files_before, "the files changed")


def scenario_memory_limits(scene):
    """Under a sweep of address-space limits, from one too low to start the program to one
    that converts: every run either converts, or ends on the error path with the one line
    "voxthin: out of memory" (or the loader refuses to start it), never with another
    reason; at least one run of each kind."""
    scene.make_voc("SONG.VOC", samples=20_000)
    outcomes = set()
    for limit in range(6_000_000, 11_000_001, 500_000):
        if os.path.exists(scene.path("OUT.VOC")):
            os.remove(scene.path("OUT.VOC"))
        errors = scene.beside("errors")
        start(scene, "prlimit --as=%d voxthin song out.voc 2>%s" % (limit, errors))
        pane = scene.pane
        pane.wait_for(lambda: finished(pane.capture())
                      or field_text(pane.capture(), TARGET_FIELD_ROW) == "OUT.VOC",
                      "the form or the end under a limit of %d bytes" % limit)
        if not finished(pane.capture()):
            accept_names_and_rate(scene)
        status = exit_status(scene)
        with open(errors, errors="replace") as f:
            report = f.read()
        if status == 0:
            check(report == "" and os.path.exists(scene.path("OUT.VOC")),
                  "limit %d: status 0 with %r" % (limit, report))
            outcomes.add("converted")
        elif status == 255:
            check(report == "voxthin: out of memory\n", "limit %d: %r" % (limit, report))
            outcomes.add("out of memory")
        else:
            # The loader's own words, as far as it gets: mapping a library or making the
            # first thread's thread-local storage.
            check(status == 127 and ("error while loading shared libraries" in report
                                     or "cannot allocate TLS data structures" in report),
                  "limit %d: status %d, %r" % (limit, status, report))
    check(outcomes == {"converted", "out of memory"}, "the sweep gave only %s" % outcomes)


# What terminals of these types send for the keys the scenario presses. The cursor keys
# of xterm come in application mode, which the program switches on.
TERMINAL_KEYS = {
    "xterm-256color": {"Home": b"\x1bOH", "End": b"\x1bOF"},
    "tmux-256color": {"Home": b"\x1b[1~", "End": b"\x1b[4~"},
    "linux": {"Home": b"\x1b[1~", "End": b"\x1b[4~"},
    "vt100": {"Home": b"\x1b[H", "End": b"\x1b[F"},
}
DEL_KEY, INS_KEY, BACKSPACE = b"\x1b[3~", b"\x1b[2~", b"\x7f"
ALT_X, ESC_AND_N = b"\x1bx", b"\x1bn"
# Alt+Up as xterm and as rxvt send it, Alt+F1 as rxvt sends it.
ALT_SEQUENCES = b"\x1b[1;3A\x1b\x1b[A\x1b\x1bOP"
KEYPAD_8000_ENTER = b"\x1bOx\x1bOp\x1bOp\x1bOp\x1bOM"


def terminal_keys(scene, terminal):
    """Under TERM=terminal: Home, Del, Ins, End and Backspace in the form, Alt+X there, the
    rate 8000 on the keypad with the keypad's Enter, then ESC; Alt with cursor and
    function keys at the question is ignored, ESC and N in one write then delete the
    target."""
    if tool_run(["infocmp", terminal], capture_output=True).returncode != 0:
        raise Skipped("the system has no description of %s" % terminal)
    keys = TERMINAL_KEYS[terminal]
    source = scene.make_voc("SONG.VOC", samples=LARGE_SAMPLES)
    before = start(scene, "TERM=%s voxthin song out.voc" % terminal)
    pane = scene.pane

    def source_field_holds(text):
        pane.wait_for(lambda: field_text(pane.capture(), SOURCE_FIELD_ROW) == text,
                      "%s: the source field holding %r" % (terminal, text))

    source_field_holds("SONG.VOC")
    # Home, then Del deletes the S; Ins puts a blank there, which S overwrites; End, then
    # Backspace deletes the C.
    for key, shown in ((keys["Home"] + DEL_KEY, "ONG.VOC"), (INS_KEY, " ONG.VOC"),
                       (b"S", "SONG.VOC"), (keys["End"] + BACKSPACE, "SONG.VO")):
        pane.send_bytes(key)
        source_field_holds(shown)
    pane.type("C")
    source_field_holds("SONG.VOC")
    # Alt+X ends the editing, and the same field goes on, the cursor where it was.
    pane.send_bytes(ALT_X)
    time.sleep(KEY_GAP)
    pane.type("!")
    source_field_holds("SONG.VOC!")
    pane.send_bytes(BACKSPACE)
    source_field_holds("SONG.VOC")
    check(not finished(pane.capture()), "%s: Alt+X ended the program" % terminal)
    pane.send("Enter", "Enter")
    pane.wait_for(lambda: row(pane.capture(), SAMPLE_RATE_ROW)
                  == status_row("Sample Rate:", SONG_RATE), "%s: the rate prompt" % terminal)
    pane.send_bytes(KEYPAD_8000_ENTER + b"\x1b")
    pane.wait_for(lambda: row(pane.capture(), MESSAGE_ROW) == message_row(KEEP_QUESTION),
                  "%s: the question after ESC" % terminal)
    check(row(pane.capture(), NEW_RATE_ROW) == status_row("New Rate:", 8000),
          "%s: the rate row reads %r" % (terminal, row(pane.capture(), NEW_RATE_ROW)))
    pane.send_bytes(ALT_SEQUENCES)
    time.sleep(KEY_GAP * 2)
    check(row(pane.capture(), MESSAGE_ROW) == message_row(KEEP_QUESTION),
          "%s: Alt with a cursor key answered the question" % terminal)
    # The target appears only once it is complete, so the run still waiting is what shows
    # that the keys were no answer.
    check(not finished(pane.capture()), "%s: Alt with a cursor key ended the run" % terminal)
    pane.send_bytes(ESC_AND_N)
    status = exit_status(scene)
    check(status == 0, "%s: status %d, expected 0" % (terminal, status))
    check(sorted(os.listdir(scene.work)) == ["SONG.VOC"],
          "%s: files left: %s" % (terminal, sorted(os.listdir(scene.work))))
    check(read_bytes(scene.path("SONG.VOC")) == source, "SONG.VOC changed")
    # Without an alternate screen (linux, vt100) the shell's screen cannot come back.
    if tool_run(["tput", "-T", terminal, "smcup"], capture_output=True).returncode == 0:
        check_shell_screen_back(scene, before, 0)
    else:
        check_modes_restored(scene)


WINDOW_CHARACTERS = "║═╔╗╚╝│─┌┐└┘"


def check_clean_screen(scene, terminal, lines, what):
    """On a terminal without an alternate screen: the screen cleared when the program
    ended, `lines` from the top left, then the shell's prompt, the rest blank, every cell
    in the terminal's own colours; the modes as before."""
    pane = scene.pane
    pane.wait_for(lambda: pane.capture()[len(lines)].startswith("$"),
                  "%s, %s: the prompt under the program's lines" % (terminal, what))
    screen = pane.capture()
    text = shown(screen)
    check(not any(c in text for c in WINDOW_CHARACTERS),
          "%s, %s: the windows stayed:\n%s" % (terminal, what, text))
    check([line.rstrip() for line in screen[:len(lines)]] == lines,
          "%s, %s: the screen begins\n%s" % (terminal, what, text))
    check(all(not line.strip() for line in screen[len(lines) + 1:]),
          "%s, %s: more on the screen:\n%s" % (terminal, what, text))
    coloured = [(number + 1, column + 1) for number, cells in enumerate(pane.cells())
                for column, cell in enumerate(cells)
                if cell.fg is not None or cell.bg is not None]
    check(not coloured, "%s, %s: cells in colours of their own: %s"
          % (terminal, what, coloured[:5]))
    check_modes_restored(scene)


def scenario_clean_end(scene, terminal):
    """Under TERM=terminal, which has no alternate screen: ESC in the form, a completed
    conversion, the error path (its line after the clearing) and Ctrl+C each leave a clean
    screen; the last screen of a conversion stays visible while the tone plays."""
    if tool_run(["infocmp", terminal], capture_output=True).returncode != 0:
        raise Skipped("the system has no description of %s" % terminal)
    check(tool_run(["tput", "-T", terminal, "smcup"], capture_output=True).returncode != 0,
          "%s has an alternate screen here" % terminal)
    scene.make_voc("SONG.VOC")
    pane = scene.pane
    command = "seq 1 12; TERM=%s voxthin song %%s" % terminal

    start(scene, command % "out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC", alternate_screen=False)
    pane.send("Escape")
    check(exit_status(scene) == 0, "%s: ESC in the form: status" % terminal)
    check_clean_screen(scene, terminal, ["status=0"], "ESC in the form")

    start(scene, command % "out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC", alternate_screen=False)
    accept_names_and_rate(scene)
    screens = watch_until_exit(scene)
    check(any(row(screen, COMPLETED_ROW) == status_row("Completed:", SONG_SIZE)
              for screen in screens), "%s: the final count was never shown" % terminal)
    check(exit_status(scene) == 0, "%s: the conversion: status" % terminal)
    check_clean_screen(scene, terminal, ["status=0"], "a conversion")

    write_bytes(scene.path("RO.VOC"), b"write-protected")
    os.chmod(scene.path("RO.VOC"), 0o444)
    start(scene, command % "ro.voc")
    wait_for_form(scene, "SONG.VOC", "RO.VOC", alternate_screen=False)
    accept_names_and_rate(scene)
    check(exit_status(scene) == 255, "%s: the error path: status" % terminal)
    check_clean_screen(scene, terminal,
                       ["voxthin: replace RO.VOC: Permission denied", "status=255"],
                       "the error path")

    start(scene, command % "out.voc")
    wait_for_form(scene, "SONG.VOC", "OUT.VOC", alternate_screen=False)
    pane.send("C-c")
    check(exit_status(scene) == 128 + signal.SIGINT, "%s: Ctrl+C: status" % terminal)
    check_clean_screen(scene, terminal, ["status=%d" % (128 + signal.SIGINT)], "Ctrl+C")


def scenario_dumb_terminal(scene):
    """TERM=dumb cannot place the cursor: one line, status 1, nothing drawn, no file
    touched."""
    scene.make_voc("SONG.VOC", samples=100)
    files_before = scene.snapshot()
    start(scene, "TERM=dumb voxthin song out.voc 2>../errors")
    took_over = took_over_until_exit(scene)
    status = exit_status(scene)
    check(status == 1, "status %d, expected 1" % status)
    check(not took_over, "the program took over the terminal")
    with open(scene.beside("errors")) as f:
        report = f.read()
    check(report == 'voxthin: cannot use the terminal type "dumb": it cannot place the cursor\n',
          "standard error: %r" % report)
    text = scene.pane.screen_text()
    check(not any(c in text for c in "║═│─┌╔"), "something was drawn:\n" + text)
    check(scene.snapshot() == files_before, "the files changed")
    check_modes_restored(scene)


SCENARIOS = {
    "typical": (scenario_typical, 80, 25),
    "escape-form": (scenario_escape_form, 80, 25),
    "abort-keep": (scenario_abort_keep, 80, 25),
    "abort-delete": (scenario_abort_delete, 80, 25),
    "usage": (scenario_usage, 80, 25),
    "replace": (scenario_replace, 80, 25),
    "same-file": (scenario_same_file, 80, 25),
    "unsafe-targets": (scenario_unsafe_targets, 80, 25),
    "undeletable": (scenario_undeletable, 80, 25),
    "file-size-limit": (scenario_file_size_limit, 80, 25),
    "small": (scenario_small, 58, 22),
    "interrupt": (scenario_interrupt, 80, 25),
    "escape-n-together": (scenario_escape_n_together, 80, 25),
    "converting-sigint": (scenario_converting_sigint, 80, 25),
    "converting-sigterm": (scenario_converting_sigterm, 80, 25),
    "converting-sighup": (scenario_converting_sighup, 80, 25),
    "form-sigint": (scenario_form_sigint, 80, 25),
    "rate-sigint": (scenario_rate_sigint, 80, 25),
    "unknown-terminal": (scenario_unknown_terminal, 80, 25),
    "memory-limits": (scenario_memory_limits, 80, 25),
    "keys-xterm": (lambda scene: terminal_keys(scene, "xterm-256color"), 80, 25),
    "keys-tmux": (lambda scene: terminal_keys(scene, "tmux-256color"), 80, 25),
    "keys-linux": (lambda scene: terminal_keys(scene, "linux"), 80, 25),
    "keys-vt100": (lambda scene: terminal_keys(scene, "vt100"), 80, 25),
    "dumb-terminal": (scenario_dumb_terminal, 80, 25),
    "clean-end-linux": (lambda scene: scenario_clean_end(scene, "linux"), 80, 25),
    "clean-end-vt100": (lambda scene: scenario_clean_end(scene, "vt100"), 80, 25),
}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in SCENARIOS:
        print("usage: %s VOXTHIN MAKEVOC {%s}" % (sys.argv[0], ",".join(SCENARIOS)),
              file=sys.stderr)
        return 2
    tools = tuple(os.path.abspath(path) for path in sys.argv[1:3])
    name = sys.argv[3]
    scenario, columns, rows = SCENARIOS[name]

    def body():
        with Scene(tools, name, columns, rows) as scene:
            scenario(scene)

    return run_test(body)


if __name__ == "__main__":
    sys.exit(main())
