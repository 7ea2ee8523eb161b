#!/usr/bin/env python3
"""The shell examples of a Markdown page (README.md, docs/guide.md), run in order as a
new user who reads the page top to bottom runs them, in a fresh directory.

The directory holds what a fresh clone gives the examples: build/ with the programs of
this build tree (voxthin, voxthin-batch, voxthin-info, voxthin-makevoc), docs/ with the
manual pages, and a run.sh that runs build/voxthin (the real ./run.sh only builds them
first, which scripts.test_sh and the suite itself check). Each ```sh block is an
example; each command of it (a line, with the lines after a trailing |, \\ or &&) runs on
its own in bash there and must end with status 0. Comments next to a block say more:

  <!-- doc-test: not run: REASON -->   before the block: it is not run, for REASON
  <!-- doc-test: tmux STEP ; STEP ... -->  before the block: its one command runs in a
        shell in tmux at 80 x 25, typed into by the steps (wait TEXT: until the screen
        shows TEXT; keys KEY...: tmux's key names; type TEXT), and must end with status 0
  <!-- doc-test: makes FILE... -->     after the block: each FILE was not there before
        the block and is there, not empty, after it
  <!-- doc-test: makes nothing -->     after the block: no file came or went
  <!-- doc-test: prints TEXT -->       after the block: its commands' output holds TEXT

Besides, every relative link of the page names a file of the source tree, and every
package name voxthin_VERSION_ARCH.deb the page gives is this version's.

Usage: doc_examples_test.py SOURCE_DIR BUILD_DIR VERSION PAGE
       (exit 0 passed, 1 failed, 77 skipped: a tool an example needs is missing)
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_pane import Pane  # noqa: E402

SKIP = 77
PROGRAMS = ("voxthin", "voxthin-batch", "voxthin-info", "voxthin-makevoc")
# Outside programs the examples may run, and the Debian package of each.
TOOLS = {"sox": "sox", "ffmpeg": "ffmpeg", "cmp": "diffutils", "man": "man-db", "tmux": "tmux"}
MARKER = re.compile(r"^<!-- doc-test: (.*) -->$")


class Block:
    def __init__(self, line, commands, before, after):
        self.line, self.commands, self.before, self.after = line, commands, before, after


def commands_of(lines):
    """The block's commands: a line and those after a trailing |, \\ or &&."""
    commands, current = [], ""
    for line in lines:
        current += line + "\n"
        stripped = re.sub(r"\s+#.*$", "", line).rstrip()
        if stripped.endswith(("|", "\\", "&&")):
            continue
        if current.strip() and not current.strip().startswith("#"):
            commands.append(current.rstrip("\n"))
        current = ""
    if current.strip():
        commands.append(current.rstrip("\n"))
    return commands


def blocks_of(text):
    lines = text.split("\n")
    blocks = []
    n = 0
    while n < len(lines):
        if lines[n].strip() == "```sh":
            before = []
            k = n - 1
            while k >= 0 and MARKER.match(lines[k]):
                before.insert(0, MARKER.match(lines[k]).group(1))
                k -= 1
            end = n + 1
            while end < len(lines) and lines[end].strip() != "```":
                end += 1
            after = []
            k = end + 1
            while k < len(lines) and MARKER.match(lines[k]):
                after.append(MARKER.match(lines[k]).group(1))
                k += 1
            blocks.append(Block(n + 1, commands_of(lines[n + 1:end]), before, after))
            n = end
        n += 1
    return blocks


def files_under(directory):
    found = set()
    for parent, dirs, files in os.walk(directory):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(parent, d))]:
            found.add(os.path.relpath(os.path.join(parent, name), directory))
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(parent, d))]
    return found


def first_words(command):
    """The program each part of a command line runs."""
    words = []
    for part in re.split(r"\|\||&&|[|;]", re.sub(r"\s+#.*$", "", command, flags=re.M)):
        tokens = part.split()
        while tokens and "=" in tokens[0] and not tokens[0].startswith("-"):
            tokens.pop(0)
        if tokens:
            words.append(tokens[0])
    return words


def prepare(work, source_dir, build_dir):
    os.mkdir(os.path.join(work, "build"))
    for program in PROGRAMS:
        os.symlink(os.path.join(build_dir, program), os.path.join(work, "build", program))
    os.mkdir(os.path.join(work, "docs"))
    for name in os.listdir(os.path.join(source_dir, "docs")):
        if name.endswith(".1"):
            shutil.copy(os.path.join(source_dir, "docs", name), os.path.join(work, "docs"))
    run_sh = os.path.join(work, "run.sh")
    with open(run_sh, "w") as f:
        f.write('#!/bin/sh\nexec "$(dirname "$0")/build/voxthin" "$@"\n')
    os.chmod(run_sh, 0o755)


def run_in_tmux(work, command, steps, failures, where):
    previous = os.getcwd()
    os.chdir(work)
    try:
        with Pane("doc-%d" % os.getpid(), 80, 25) as pane:
            # The comment after the command goes, or it would hide the status's echo.
            pane.run_line("%s; echo doc-test-status=$?" % re.sub(r"\s+#.*$", "", command))
            for step in steps:
                words = shlex.split(step)
                if not words:
                    continue
                if words[0] == "wait":
                    text = " ".join(words[1:])
                    pane.wait_for(lambda: text in "\n".join(pane.capture()),
                                  "%r on the screen" % text)
                elif words[0] == "keys":
                    pane.send(*words[1:])
                elif words[0] == "type":
                    pane.type(" ".join(words[1:]))
                else:
                    failures.append("%s: unknown tmux step %r" % (where, step))
                    return ""
            pane.wait_for(lambda: re.search(r"doc-test-status=\d", "\n".join(pane.capture())),
                          "the end of %r" % command, timeout=30.0)
            screen = "\n".join(line.rstrip() for line in pane.capture())
    except AssertionError as failure:
        failures.append("%s: %s: %s" % (where, command, failure))
        return ""
    finally:
        os.chdir(previous)
    status = re.search(r"doc-test-status=(\d+)", screen).group(1)
    if status != "0":
        failures.append("%s: %s: status %s; the screen:\n%s" % (where, command, status, screen))
    return screen


def main():
    if len(sys.argv) != 5:
        print("usage: %s SOURCE_DIR BUILD_DIR VERSION PAGE" % sys.argv[0], file=sys.stderr)
        return 2
    source_dir, build_dir = (os.path.abspath(p) for p in sys.argv[1:3])
    version, page = sys.argv[3], os.path.abspath(sys.argv[4])
    name = os.path.relpath(page, source_dir)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    failures = []

    for target in re.findall(r"\]\(([^)#\s]+)\)", text):
        if "://" not in target and not os.path.exists(os.path.join(os.path.dirname(page), target)):
            failures.append("%s: a link to %s, which is not there" % (name, target))
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip() if shutil.which("dpkg") else None
    for deb_version, deb_arch in re.findall(r"voxthin_([^_\s]+)_([a-z0-9]+)\.deb", text):
        if deb_version != version or (arch and deb_arch != arch):
            failures.append("%s: names voxthin_%s_%s.deb; this version's package is "
                            "voxthin_%s_%s.deb" % (name, deb_version, deb_arch, version, arch))

    blocks = blocks_of(text)
    if not blocks:
        failures.append("%s: no ```sh example" % name)
    for block in blocks:
        if any(m.startswith("not run:") and not m[len("not run:"):].strip() for m in block.before):
            failures.append("%s:%d: not run, without a reason" % (name, block.line))
        if any(m.startswith("not run:") for m in block.before):
            continue
        for command in block.commands:
            for word in first_words(command):
                if word in TOOLS and shutil.which(word) is None:
                    print("SKIP: %s is missing (Debian package %s), which %s:%d runs"
                          % (word, TOOLS[word], name, block.line))
                    return SKIP
        if any(m.startswith("tmux") for m in block.before) and shutil.which("tmux") is None:
            print("SKIP: tmux is missing (Debian package tmux), which %s:%d needs"
                  % (name, block.line))
            return SKIP

    work = tempfile.mkdtemp(prefix="voxthin-doc-examples-")
    try:
        prepare(work, source_dir, build_dir)
        for block in blocks:
            where = "%s:%d" % (name, block.line)
            if any(m.startswith("not run:") for m in block.before):
                print("%s: not run (%s)" % (where, next(m for m in block.before
                                                         if m.startswith("not run:"))[8:].strip()))
                continue
            before = files_under(work)
            output = ""
            tmux = [m[len("tmux"):] for m in block.before if m.startswith("tmux")]
            if tmux:
                if len(block.commands) != 1:
                    failures.append("%s: a tmux example holds one command" % where)
                    continue
                print("%s: in tmux: %s" % (where, block.commands[0]))
                output = run_in_tmux(work, block.commands[0], tmux[0].split(" ; "),
                                     failures, where)
            else:
                for command in block.commands:
                    print("%s: %s" % (where, command))
                    done = subprocess.run(["bash", "-c", command], cwd=work,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT)
                    said = done.stdout.decode("utf-8", "replace")
                    output += said
                    if done.returncode != 0:
                        failures.append("%s: %s: status %d:\n%s"
                                        % (where, command, done.returncode, said))
            after = files_under(work)
            for marker in block.after:
                if marker == "makes nothing":
                    if after != before:
                        failures.append("%s: made or removed %s, though it makes nothing"
                                        % (where, sorted(after ^ before)))
                elif marker.startswith("makes "):
                    for made in shlex.split(marker[len("makes "):]):
                        made = os.path.normpath(made)
                        path = os.path.join(work, made)
                        if made in before:
                            failures.append("%s: %s was there before the example" % (where, made))
                        elif not os.path.isfile(path) or os.path.getsize(path) == 0:
                            failures.append("%s: did not make %s" % (where, made))
                elif marker.startswith("prints "):
                    wanted = marker[len("prints "):]
                    if wanted not in output:
                        failures.append("%s: the output holds no %r:\n%s" % (where, wanted, output))
                else:
                    failures.append("%s: unknown check %r" % (where, marker))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAIL: %s" % failure)
    if failures:
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
