"""A shell in a private tmux server, driven and read like a person at a terminal.

Each Pane starts its own tmux server (its own socket, no configuration file) with one
window of the given size running bash without start-up files, so that tests see
exactly what the program draws. capture() gives the text of each row; cells() also the
colours, as terminal colour numbers (0-15, None for the terminal's default).
"""

import os
import re
import shutil
import subprocess
import time

SKIP = 77  # the exit status CTest counts as skipped

SCREEN_ROWS_DEFAULT = 25


class Failure(Exception):
    """A check of an end-to-end test that did not hold."""


class Skipped(Exception):
    """What the test needs is not there (a tool, a file-system feature)."""


# The Debian package of each outside program the end-to-end tests run (tools/packages.sh
# installs them), named when one is missing.
TOOL_PACKAGES = {
    "tmux": "tmux", "ps": "procps", "infocmp": "ncurses-bin", "tput": "ncurses-bin",
    "chattr": "e2fsprogs", "lsattr": "e2fsprogs", "mkfs.vfat": "dosfstools",
    "fusefat": "fusefat", "umount": "mount", "prlimit": "util-linux",
    "setpriv": "util-linux", "sox": "sox", "ffmpeg": "ffmpeg",
}


def require(*tools):
    """Raises Skipped, naming the tool and its Debian package, when one of `tools` is not
    on the PATH."""
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skipped("%s is missing (Debian package %s)"
                          % (tool, TOOL_PACKAGES.get(tool, "unknown")))


def tool_run(command, **options):
    """subprocess.run of an outside program, which raises Skipped when the program is
    missing instead of failing with a traceback."""
    require(command[0])
    try:
        return subprocess.run(command, **options)
    except FileNotFoundError:
        raise Skipped("%s is missing (Debian package %s)"
                      % (command[0], TOOL_PACKAGES.get(command[0], "unknown")))


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_test(body):
    """Runs a test's body and gives the exit status CTest reads: 0 passed, 1 failed,
    SKIP when tmux or something else the test needs is missing."""
    if not tmux_available():
        print("skipped: tmux is missing (Debian package tmux)")
        return SKIP
    try:
        body()
    except Skipped as reason:
        print("skipped: %s" % reason)
        return SKIP
    except (Failure, AssertionError) as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed")
    return 0


def tmux_available():
    return shutil.which("tmux") is not None


def terminal_type():
    """The pane's TERM: tmux's own description where the system has it."""
    for name in ("tmux-256color", "screen-256color", "screen"):
        if tool_run(["infocmp", name], capture_output=True).returncode == 0:
            return name
    return "screen"


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "line_drawing")

    def __init__(self, char, fg, bg, bold, line_drawing):
        self.char, self.fg, self.bg, self.bold = char, fg, bg, bold
        self.line_drawing = line_drawing

    def __repr__(self):
        return "Cell(%r, fg=%s, bg=%s, bold=%s)" % (self.char, self.fg, self.bg, self.bold)


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_cells(text, columns, rows):
    """Rows of Cells from capture-pane -e output (attributes carry across rows)."""
    fg, bg, bold, line_drawing = None, None, False, False
    grid = []
    for line in text.split("\n")[:rows]:
        row = []
        i = 0
        while i < len(line):
            match = _SGR.match(line, i)
            if match:
                codes = [int(c) if c else 0 for c in re.split("[;:]", match.group(1))]
                j = 0
                while j < len(codes):
                    code = codes[j]
                    if code == 0:
                        fg, bg, bold = None, None, False
                    elif code == 1:
                        bold = True
                    elif code == 22:
                        bold = False
                    elif 30 <= code <= 37:
                        fg = code - 30
                    elif 40 <= code <= 47:
                        bg = code - 40
                    elif 90 <= code <= 97:
                        fg = code - 90 + 8
                    elif 100 <= code <= 107:
                        bg = code - 100 + 8
                    elif code == 39:
                        fg = None
                    elif code == 49:
                        bg = None
                    elif code in (38, 48) and j + 2 < len(codes) and codes[j + 1] == 5:
                        if code == 38:
                            fg = codes[j + 2]
                        else:
                            bg = codes[j + 2]
                        j += 2
                    j += 1
                i = match.end()
                continue
            char = line[i]
            i += 1
            if char == "\x0e":
                line_drawing = True
            elif char == "\x0f":
                line_drawing = False
            elif char == "\x1b":
                continue  # another escape: not produced for plain cells
            else:
                row.append(Cell(char, fg, bg, bold, line_drawing))
        # Past the end of what tmux holds of a row (with -N it keeps the blanks it has),
        # cells are in the terminal's own colours.
        while len(row) < columns:
            row.append(Cell(" ", None, None, False, False))
        grid.append(row[:columns])
    while len(grid) < rows:
        grid.append([Cell(" ", None, None, False, False) for _ in range(columns)])
    return grid


class Pane:
    def __init__(self, name, columns=80, rows=SCREEN_ROWS_DEFAULT):
        self.columns, self.rows = columns, rows
        self.socket = "voxthin-e2e-%d-%s" % (os.getpid(), name)
        self.env = dict(os.environ)
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)
        shell = "env PS1='$ ' bash --norc --noprofile"
        self.tmux("-f", "/dev/null", "start-server", ";",
                  "set-option", "-g", "default-terminal", terminal_type(), ";",
                  "set-option", "-g", "escape-time", "0", ";",
                  "new-session", "-d", "-s", "e2e", "-x", str(columns), "-y", str(rows),
                  shell)
        self.wait_for(lambda: self.capture()[0].startswith("$"), "the shell's prompt")

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket] + list(args), env=self.env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env,
                       capture_output=True)
        # kill-server leaves the socket file behind; remove it so that runs do not pile
        # them up in the temporary directory.
        directory = os.environ.get("TMUX_TMPDIR", "/tmp")
        socket_path = os.path.join(directory, "tmux-%d" % os.getuid(), self.socket)
        try:
            os.unlink(socket_path)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, *keys):
        """Keys by tmux's names (Enter, Escape, Left, C-Left, F1, ...)."""
        self.tmux("send-keys", "-t", "e2e", *keys)

    def type(self, text):
        """Characters exactly as given."""
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def send_bytes(self, data):
        """Bytes exactly as a terminal sends them for a key (ESC [ 1 ~ for Home, ...),
        in one piece."""
        self.tmux("send-keys", "-t", "e2e", "-H", *("%02x" % byte for byte in data))

    def run_line(self, command):
        self.type(command)
        self.send("Enter")

    def capture(self):
        text = self.tmux("capture-pane", "-p", "-t", "e2e")
        lines = text.split("\n")[: self.rows]
        lines += [""] * (self.rows - len(lines))
        return [line.ljust(self.columns) for line in lines]

    def cells(self):
        # -N: the blanks at the end of a row too, with their colours (the terminal's own
        # among them, which would otherwise look like the colours before them).
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        return parse_cells(text, self.columns, self.rows)

    def flag(self, name):
        return self.tmux("display-message", "-p", "-t", "e2e", "#{%s}" % name).strip()

    def shell_pid(self):
        return int(self.flag("pane_pid"))

    def child_pid(self):
        """The process the shell is running in the foreground."""
        out = tool_run(["ps", "-o", "pid=", "--ppid", str(self.shell_pid())],
                       capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "e2e", "-x", str(columns), "-y", str(rows))
        self.columns, self.rows = columns, rows

    def wait_for(self, condition, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                if condition():
                    return
            except (IndexError, ValueError):
                pass
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen shows:\n%s"
                                     % (what, "\n".join(self.capture())))
            time.sleep(0.05)

    def type_on_cleared_screen(self, first, command):
        """Runs `first` (which should end with clear), then types `command` at the new
        prompt without pressing Enter, so that the screen shows just "$ command".

        Text that reaches the shell in the moment before its line editor takes the
        terminal is echoed twice; the editor's own redraw (Ctrl+L) then shows it once."""
        self.run_line(first)
        self.wait_for(lambda: [line.rstrip() for line in self.capture()[:2]] == ["$", ""],
                      "the prompt on a cleared screen")
        self.type(command)
        typed = lambda: "".join(self.capture()).rstrip() == "$ " + command
        try:
            self.wait_for(typed, "the typed command", timeout=3.0)
        except AssertionError:
            self.send("C-l")
            self.wait_for(typed, "the typed command")

    def screen_text(self):
        return "\n".join(line.rstrip() for line in self.capture())
