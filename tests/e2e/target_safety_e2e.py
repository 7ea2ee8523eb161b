#!/usr/bin/env python3
"""What a conversion may leave behind when it is killed, attacked or limited, for both
programs: never a file at the target's name that is not complete and exact, an existing
target whole until then, and no file written outside the target.

voxthin runs on a pseudo-terminal of 80 x 25 here (the kills need many quick runs; its
screen is not looked at), voxthin-batch directly.

Usage: target_safety_e2e.py VOXTHIN BATCH MAKEVOC SCENARIO
       (exit 0 passed, 1 failed, 77 skipped)
"""

import fcntl
import os
import random
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from tmux_pane import Failure, Skipped, check
from voxthin_e2e import read_bytes, write_bytes

NEW_RATE = "23000"
# What the set-up shows once the form has taken the names: the rate of voxthin-makevoc's
# sources (time constant 211).
SOURCE_RATE_SHOWN = b"22222"
NOBODY = 65534


class ScreenRun:
    """voxthin on a pseudo-terminal of 80 x 25, its output drained as it comes."""

    def __init__(self, voxthin, arguments, cwd):
        pid, fd = os.forkpty()
        if pid == 0:
            try:
                os.chdir(cwd)
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                env = dict(os.environ, TERM="xterm")
                os.execve(voxthin, [voxthin] + arguments, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.output = bytearray()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()
        self.status = None

    def _drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if text in self.output:
                    return True
            if self.poll() is not None:
                return False
            time.sleep(0.005)
        return False

    def send(self, data):
        os.write(self.fd, data)

    def poll(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = status
        return self.status

    def wait(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        if self.poll() is None:
            self.kill(signal.SIGKILL)
        return self.status

    def kill(self, signal_number):
        if self.status is None:
            os.kill(self.pid, signal_number)
            _, self.status = os.waitpid(self.pid, 0)

    def close(self):
        self.kill(signal.SIGKILL)
        os.close(self.fd)
        self.reader.join(1.0)


def start_screen_conversion(voxthin, work):
    """voxthin song out.voc, both names accepted and the new rate typed."""
    run = ScreenRun(voxthin, ["song", "out.voc"], work)
    check(run.wait_for(b"Target File:"), "the form never showed")
    run.send(b"\r\r")
    check(run.wait_for(SOURCE_RATE_SHOWN), "the rate prompt never showed")
    run.send(NEW_RATE.encode() + b"\r")
    return run


def regular_file_bytes(path):
    """What the regular file at `path` holds, None when something else is there (the
    attacker's links come and go meanwhile, so the name is not followed)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return None
    with os.fdopen(fd, "rb") as f:
        return f.read() if stat.S_ISREG(os.fstat(f.fileno()).st_mode) else None


def entries(directory):
    return sorted(os.listdir(directory))


class Tools:
    def __init__(self, voxthin, batch, makevoc):
        self.voxthin, self.batch, self.makevoc = voxthin, batch, makevoc

    def make_voc(self, path, samples):
        subprocess.run([self.makevoc, "--samples", str(samples), path], check=True)
        return read_bytes(path)

    def batch_command(self, work, extra=()):
        return [self.batch] + list(extra) + ["-r", NEW_RATE, os.path.join(work, "SONG.VOC"),
                                             os.path.join(work, "OUT.VOC")]


def check_after_kill(work, source, old, complete, what):
    """SONG.VOC as it was; OUT.VOC the old target or the complete one; anything else only
    a hidden copy of the complete target, left by a kill between its two names."""
    check(read_bytes(os.path.join(work, "SONG.VOC")) == source, "%s: SONG.VOC changed" % what)
    target = read_bytes(os.path.join(work, "OUT.VOC"))
    check(target in (old, complete),
          "%s: OUT.VOC is neither the old target nor the complete new one (%d bytes)"
          % (what, len(target)))
    for name in entries(work):
        if name in ("SONG.VOC", "OUT.VOC"):
            continue
        check(name.startswith(".vxt-") and read_bytes(os.path.join(work, name)) == complete,
              "%s: left %s" % (what, name))
        os.remove(os.path.join(work, name))
    return target == complete


def scenario_kill(tools, root):
    """SIGKILL at random moments of both programs, over an existing target."""
    work = os.path.join(root, "work")
    os.mkdir(work)
    source = tools.make_voc(os.path.join(work, "SONG.VOC"), 3_000_000)
    old = b"an earlier target"
    # The complete targets, from uninterrupted runs of each program in a directory apart.
    apart = os.path.join(root, "apart")
    os.mkdir(apart)
    shutil.copy(os.path.join(work, "SONG.VOC"), apart)
    began = time.monotonic()
    subprocess.run(tools.batch_command(apart), check=True)
    batch_seconds = time.monotonic() - began
    complete = read_bytes(os.path.join(apart, "OUT.VOC"))
    os.remove(os.path.join(apart, "OUT.VOC"))
    run = start_screen_conversion(tools.voxthin, apart)
    began = time.monotonic()
    while not os.path.exists(os.path.join(apart, "OUT.VOC")) and run.poll() is None:
        time.sleep(0.001)
    # From the rate's Enter until the target is in place: set-up, conversion, completion.
    screen_seconds = time.monotonic() - began
    status = run.wait()
    run.close()
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
          "voxthin did not convert: status %r" % status)
    check(read_bytes(os.path.join(apart, "OUT.VOC")) == complete,
          "the two programs wrote different targets")

    rng = random.Random(13)
    outcomes = {"old": 0, "complete": 0}
    for attempt in range(30):
        write_bytes(os.path.join(work, "OUT.VOC"), old)
        process = subprocess.Popen(tools.batch_command(work), stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, batch_seconds * 1.1))
        process.send_signal(signal.SIGKILL)
        process.wait()
        done = check_after_kill(work, source, old, complete, "voxthin-batch kill %d" % attempt)
        outcomes["complete" if done else "old"] += 1
    for attempt in range(6):
        write_bytes(os.path.join(work, "OUT.VOC"), old)
        run = start_screen_conversion(tools.voxthin, work)
        time.sleep(rng.uniform(0, screen_seconds * 1.2))
        run.close()
        done = check_after_kill(work, source, old, complete, "voxthin kill %d" % attempt)
        outcomes["complete" if done else "old"] += 1
    print("after the kills: %(old)d times the old target, %(complete)d times the new one"
          % outcomes)


def scenario_race(tools, root):
    """Another user keeps planting symbolic links at the target's name and at temporary
    names in a shared directory while root converts into it: nothing outside is written."""
    if os.geteuid() != 0:
        raise Skipped("the race needs root, with the attacker an unprivileged user")
    shared = os.path.join(root, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)  # as /tmp: everyone may add names, and remove only their own
    os.chmod(root, 0o755)
    secret = os.path.join(root, "secret")
    write_bytes(secret, b"root's own file")
    os.chmod(secret, 0o600)
    elsewhere = os.path.join(root, "elsewhere")
    os.mkdir(elsewhere)
    os.chmod(elsewhere, 0o777)

    def outside():
        state = {}
        for path in (secret, elsewhere):
            info = os.lstat(path)
            state[path] = (info.st_mode, info.st_uid, info.st_size, info.st_mtime_ns)
        state["secret bytes"] = read_bytes(secret)
        state["elsewhere"] = entries(elsewhere)
        return state

    source = tools.make_voc(os.path.join(shared, "SONG.VOC"), 20_000)
    before = outside()
    target = os.path.join(shared, "OUT.VOC")

    attacker = os.fork()
    if attacker == 0:
        try:
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            rng = random.Random()
            letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
            points = (secret, elsewhere, os.path.join(elsewhere, "new"), "nowhere")
            while True:
                # A link at the target's name most of the time, to somewhere new each
                # time; links at a guessed temporary name and at every name seen in the
                # directory, which is free for a moment if the converter removes a file
                # there to make it anew.
                try:
                    os.symlink(rng.choice(points), target)
                except OSError:
                    pass
                names = [os.path.join(shared, ".vxt-" + "".join(
                    rng.choice(letters) for _ in range(8)))]
                try:
                    names += [os.path.join(shared, name) for name in os.listdir(shared)
                              if name != "SONG.VOC"]
                except OSError:
                    pass
                for name in names:
                    try:
                        os.symlink(rng.choice(points), name)
                    except OSError:
                        pass
                time.sleep(0.0005)
                for name in names + [target]:
                    try:
                        if os.lstat(name).st_uid == NOBODY:
                            os.unlink(name)
                    except OSError:
                        pass
        finally:
            os._exit(0)

    try:
        apart = os.path.join(root, "apart")
        os.mkdir(apart)
        shutil.copy(os.path.join(shared, "SONG.VOC"), apart)
        subprocess.run(tools.batch_command(apart), check=True)
        complete = read_bytes(os.path.join(apart, "OUT.VOC"))
        converted = refused = 0
        for attempt in range(60):
            result = subprocess.run(tools.batch_command(shared), capture_output=True)
            check(result.returncode in (0, 1), "run %d: status %d" % (attempt, result.returncode))
            check(outside() == before, "run %d wrote outside the target" % attempt)
            if result.returncode == 0:
                converted += 1
                check(regular_file_bytes(target) == complete,
                      "run %d: the target is not the complete conversion" % attempt)
                os.remove(target)  # so that the attacker can plant there again
            else:
                refused += 1
        screen_runs = 0
        for attempt in range(4):
            run = ScreenRun(tools.voxthin, ["song", "out.voc"], shared)
            if run.wait_for(b"Target File:", 5.0):
                run.send(b"\r\r")
                # A target refused at the form brings the form back instead.
                if run.wait_for(SOURCE_RATE_SHOWN, 0.3):
                    run.send(NEW_RATE.encode() + b"\r")
                    screen_runs += 1
                    run.wait(3.0)
            run.close()
            check(outside() == before, "voxthin run %d wrote outside the target" % attempt)
            made = regular_file_bytes(target)
            if made is not None:
                check(made == complete, "voxthin run %d: the target is not the complete "
                      "conversion" % attempt)
                os.remove(target)
        check(read_bytes(os.path.join(shared, "SONG.VOC")) == source, "SONG.VOC changed")
        print("voxthin-batch: %d converted, %d refused; voxthin: %d conversions started"
              % (converted, refused, screen_runs))
    finally:
        os.kill(attacker, signal.SIGKILL)
        os.waitpid(attacker, 0)


def scenario_file_size(tools, root):
    """A file size limit below the target's size: one line, status 1, no file left and
    the old target whole."""
    work = os.path.join(root, "work")
    os.mkdir(work)
    source = tools.make_voc(os.path.join(work, "SONG.VOC"), 200_000)
    write_bytes(os.path.join(work, "OUT.VOC"), b"an earlier target")

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (50_000, 50_000))

    result = subprocess.run(tools.batch_command(work), capture_output=True, preexec_fn=limit)
    check(result.returncode == 1, "status %d, expected 1" % result.returncode)
    expected = ("voxthin-batch: write %s: File too large\n"
                % os.path.join(work, "OUT.VOC")).encode()
    check(result.stderr == expected, "standard error: %r" % result.stderr)
    check(read_bytes(os.path.join(work, "OUT.VOC")) == b"an earlier target", "OUT.VOC changed")
    check(read_bytes(os.path.join(work, "SONG.VOC")) == source, "SONG.VOC changed")
    check(entries(work) == ["OUT.VOC", "SONG.VOC"], "files: %s" % entries(work))


SCENARIOS = {"kill": scenario_kill, "race": scenario_race, "file-size": scenario_file_size}


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in SCENARIOS:
        print("usage: %s VOXTHIN BATCH MAKEVOC {%s}" % (sys.argv[0], ",".join(SCENARIOS)),
              file=sys.stderr)
        return 2
    tools = Tools(*(os.path.abspath(path) for path in sys.argv[1:4]))
    root = tempfile.mkdtemp(prefix="voxthin-safety-", dir=os.getcwd())
    try:
        SCENARIOS[sys.argv[4]](tools, root)
    except Skipped as reason:
        print("skipped: %s" % reason)
        return 77
    except (Failure, AssertionError) as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
