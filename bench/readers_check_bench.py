#!/usr/bin/env python3
"""voxthin-info --check=all against voxthin-info alone, on 2000 small voice files in one
call, side by side.

Usage: bench/readers_check_bench.py BUILD_DIR [--runs N]

Two sets of 2000 voice files of 22,222 samples, made with voxthin-makevoc: every file one
sound block (all seven readers play it whole), and half of them one sound block, half a
sound block and 15 more blocks (silence, markers, texts, a repeated part, continuations:
the readers drop, stop and refuse, and each says so at length). Times `voxthin-info
FILES` and `voxthin-info --check=all FILES`, in lines and in JSON, alternately N runs
each (output to /dev/null), and prints the medians and the ratio of each with --check to
the one without. Nothing is asserted.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from measuring import alternating_medians, command_line, whole_number_option

FILES = 2000


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def many_blocks(single):
    """`single` (a file of one sound block and its terminator) with 15 more blocks."""
    more = b""
    for n in range(3):
        more += block(3, struct.pack("<HB", 999, 211))          # silence
        more += block(4, struct.pack("<H", n))                   # marker
        more += block(5, b"take %d\x00" % n)                     # text
        more += block(2, bytes(range(256)) * 4)                  # continuation
    more += block(6, struct.pack("<H", 2)) + block(2, bytes(1000)) + block(7, b"")
    return single[:-1] + more + b"\x00"


def main():
    build, makevoc, _ = command_line(__doc__)
    info = os.path.join(build, "voxthin-info")
    runs = whole_number_option("--runs", 15)
    with tempfile.TemporaryDirectory(prefix="voxthin-bench-") as work:
        first = os.path.join(work, "s0000.voc")
        subprocess.run([makevoc, "--samples", "22222", first], check=True)
        with open(first, "rb") as source:
            single = source.read()
        several = many_blocks(single)
        sets = []
        for label, mixed in (("one sound block each", False), ("half of 16 blocks", True)):
            directory = os.path.join(work, "mixed" if mixed else "single")
            os.mkdir(directory)
            names = []
            for n in range(FILES):
                names.append(os.path.join(directory, f"s{n:04d}.voc"))
                if mixed and n % 2 == 1:
                    with open(names[-1], "wb") as out:
                        out.write(several)
                else:
                    shutil.copyfile(first, names[-1])
            sets.append((label, names))
        print(f"{FILES} files in one call, {runs} runs each, medians "
              "(wall time; user + system CPU time):")
        for set_label, names in sets:
            for label, options in (("lines", []), ("JSON", ["--json"])):
                plain = [info] + options + names
                checked = [info] + options + ["--check=all"] + names
                # A reader that would not play a file whole makes the status 1.
                (plain_wall, plain_cpu), (checked_wall, checked_cpu) = alternating_medians(
                    [plain, checked], runs, statuses=(0, 1))
                print(f"  {set_label}, {label}:")
                print(f"    voxthin-info               {plain_wall * 1000:8.2f} ms"
                      f"  (CPU {plain_cpu * 1000:7.2f} ms)")
                print(f"    voxthin-info --check=all   {checked_wall * 1000:8.2f} ms"
                      f"  (CPU {checked_cpu * 1000:7.2f} ms)")
                print(f"    ratio with / without       {checked_wall / plain_wall:8.2f}")

if __name__ == "__main__":
    main()
