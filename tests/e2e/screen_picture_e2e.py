#!/usr/bin/env python3
"""The picture of the screen in docs/screen.svg against the real program: voxthin in tmux
at 80 x 25 runs the typical run (SONG OUT.VOC, Enter, Enter, 11000, Enter) on the sample
file of voxthin-makevoc, the pane is captured as fast as it goes while the closing tone
plays, and that screen must hold the picture's cells: every character, the colour of
every character and the background of every cell.

Usage: screen_picture_e2e.py VOXTHIN MAKEVOC SCREEN.SVG   (exit 0 passed, 1 failed,
77 skipped)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from tmux_pane import SKIP, Failure, Pane, Skipped, tmux_available

COLUMNS, ROWS = 80, 25
CELL_WIDTH, CELL_HEIGHT = 9, 17  # the exporter's cell, host/cell_screen_svg.h
SVG = "{http://www.w3.org/2000/svg}"
# The exporter's palette by terminal colour number (host/cell_screen_svg.cpp).
VGA_PALETTE = [
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
]
FINAL_COUNT = "Completed:  22255"  # the sample file's size: the conversion is done
STATUS = re.compile(r"^status=(\d+) *$")
ATTEMPTS = 3  # the tone lasts about 0.4 s; a capture may miss it on a busy machine


def picture_cells(path):
    """Rows of [character, foreground, background] as terminal colour numbers; the
    foreground of a blank is None."""
    colour_number = {colour: number for number, colour in enumerate(VGA_PALETTE)}
    grid = [[[" ", None, None] for _ in range(COLUMNS)] for _ in range(ROWS)]
    root = ElementTree.parse(path).getroot()
    for rect in root.iter(SVG + "rect"):
        row = int(rect.get("y")) // CELL_HEIGHT
        first = int(rect.get("x")) // CELL_WIDTH
        for column in range(first, first + int(rect.get("width")) // CELL_WIDTH):
            grid[row][column][2] = colour_number[rect.get("fill")]
    for text in root.iter(SVG + "text"):
        row = int(text.get("y")) // CELL_HEIGHT
        columns = [int(x) // CELL_WIDTH for x in text.get("x").split()]
        if len(columns) != len(text.text):
            raise Failure("a text without a position for each character: %r" % text.text)
        for column, char in zip(columns, text.text):
            grid[row][column][0] = char
            grid[row][column][1] = colour_number[text.get("fill")]
    return grid


# Cells that no window covers keep the terminal's own colours; the picture shows them as
# on a terminal whose own background is black.
PICTURE_TERMINAL_BACKGROUND = 0


def differences(picture, cells):
    found = []
    for row in range(ROWS):
        for column in range(COLUMNS):
            char, fg, bg = picture[row][column]
            cell = cells[row][column]
            background = PICTURE_TERMINAL_BACKGROUND if cell.bg is None else cell.bg
            shown = (cell.char, cell.fg if char != " " else None, background)
            if shown != (char, fg, bg):
                found.append("row %d column %d: the picture has %r, the terminal shows %r"
                             % (row + 1, column + 1, (char, fg, bg), shown))
    return found


def text_of(cells):
    return ["".join(cell.char for cell in row).rstrip() for row in cells]


def final_screens(voxthin, work):
    """Runs the typical run once; the captures that show the final count with the
    windows open."""
    with Pane("picture", COLUMNS, ROWS) as pane:
        pane.run_line("cd %s && clear" % work)
        pane.wait_for(lambda: [line.rstrip() for line in pane.capture()[:2]] == ["$", ""],
                      "the prompt on a cleared screen")
        pane.run_line("%s SONG OUT.VOC; echo status=$?" % voxthin)
        pane.wait_for(lambda: "SONG.VOC" in pane.capture()[10] and
                      "OUT.VOC" in pane.capture()[13], "the form holding both names")
        pane.send("Enter", "Enter")
        pane.wait_for(lambda: "Sample Rate:  22222" in pane.capture()[16], "the source rate")
        pane.send("1", "1", "0", "0", "0", "Enter")
        screens = []
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            cells = pane.cells()
            rows = text_of(cells)
            if any(STATUS.match(line) for line in rows):
                status = int(next(STATUS.match(line).group(1) for line in rows
                                  if STATUS.match(line)))
                if status != 0:
                    raise Failure("voxthin ended with status %d" % status)
                return screens
            if FINAL_COUNT in rows[19]:
                screens.append(cells)
        raise Failure("the program did not end; the screen shows:\n" + "\n".join(rows))


def main():
    if len(sys.argv) != 4:
        print("usage: %s VOXTHIN MAKEVOC SCREEN.SVG" % sys.argv[0], file=sys.stderr)
        return 2
    if not tmux_available():
        print("skipped: tmux is missing (Debian package tmux)")
        return SKIP
    voxthin, makevoc, svg = (os.path.abspath(path) for path in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="voxthin-picture-", dir=os.getcwd())
    try:
        picture = picture_cells(svg)
        for attempt in range(ATTEMPTS):
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))
            subprocess.run([makevoc, os.path.join(work, "SONG.VOC")], check=True)
            screens = final_screens(voxthin, work)
            if not screens:
                print("attempt %d: the screen of the closing tone was not captured" % (attempt + 1))
                continue
            found = differences(picture, screens[-1])
            if found:
                raise Failure("%s is not what the terminal shows:\n%s\nthe terminal:\n%s"
                              % (svg, "\n".join(found[:20]), "\n".join(text_of(screens[-1]))))
            print("passed")
            return 0
        raise Failure("the screen of the closing tone was never captured")
    except Skipped as reason:
        print("skipped: %s" % reason)
        return SKIP
    except (Failure, AssertionError) as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
