#!/usr/bin/env python3
"""Speed and memory of WAV, AIFF and FLAC targets against a voice-file target of the same
conversion, measured side by side.

Usage: bench/target_types_bench.py BUILD_DIR [--runs N] [--size-mb MB] [--seconds S]

Writes a large 8-bit voice file (50 MB unless --size-mb says otherwise, at least the
generator's largest block of 16.8 MB, as conversion_bench.py writes it), a 16-bit mono WAV
file at 44100 Hz of S seconds (default 60) written by SoX, a source of about 100 KB and
one twice as large of each kind. Three conversions:
  - the exact way, `-r 11000`, of the large voice file;
  - `--quality high -r 11000` of the WAV file;
  - the copy without --rate (only the type changes) of the large voice file;
each into a .voc target (the baseline) and into .wav, .aiff and .flac targets, the type
chosen by the target's name, with no other option (a WAV, AIFF or FLAC target keeps a
16-bit source's 16 bits, a voice file holds 8). The four targets of a conversion are timed
alternately, their order turning from run to run, N runs each (default 9). Reported for
each conversion and type: the median wall time and CPU time (user + system of the
converter) and their ratios to the .voc target's, the target's size, and the peak resident
memory (the most of 3 runs) for the small source, the large one and the one twice as
large; the last two should be about equal (the small source needs less of the buffers).
The project's goal: a WAV or AIFF target within 1.1 times the voice-file target's time
(FLAC encodes, and is named apart when above). Nothing is asserted: the figures are for
reading.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from conversion_bench import write_large_source
from measuring import command_line, peak_memory, timed, whole_number_option

TYPES = ("voc", "wav", "aiff", "flac")
GOAL = 1.1
SMALL_BYTES = 100_000


def write_wav(path, seconds):
    """A 16-bit mono WAV file at 44100 Hz of a 1 kHz tone at half of full scale."""
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth",
                    f"{seconds:.4f}", "sine", "1000", "vol", "0.5"], check=True)


def measure(commands, runs):
    """The medians of the wall and CPU times of `runs` alternating runs of each command
    (by type), the order turning from run to run."""
    for command in commands.values():
        timed(command)  # the source into the page cache, the program's pages too
    walls = {kind: [] for kind in commands}
    cpus = {kind: [] for kind in commands}
    order = list(commands)
    for run in range(runs):
        for kind in order[run % len(order):] + order[:run % len(order)]:
            wall, cpu = timed(commands[kind])
            walls[kind].append(wall)
            cpus[kind].append(cpu)
    return ({kind: statistics.median(values) for kind, values in walls.items()},
            {kind: statistics.median(values) for kind, values in cpus.items()})


def most_memory(command):
    return max(peak_memory(command) for _ in range(3))


def main():
    _, makevoc, batch = command_line(__doc__)
    runs = whole_number_option("--runs", 9)
    size_mb = whole_number_option("--size-mb", 50)
    seconds = whole_number_option("--seconds", 60)
    if shutil.which("sox") is None:
        sys.exit("sox is needed (Debian package sox)")

    with tempfile.TemporaryDirectory(prefix="voxthin-types-") as work:
        big_voc = os.path.join(work, "big.voc")
        double_voc = os.path.join(work, "double.voc")
        small_voc = os.path.join(work, "small.voc")
        big_wav = os.path.join(work, "big.wav")
        double_wav = os.path.join(work, "double.wav")
        small_wav = os.path.join(work, "small.wav")
        big_size = write_large_source(makevoc, big_voc, size_mb * 1_000_000)
        write_large_source(makevoc, double_voc, 2 * big_size)
        subprocess.run([makevoc, "--samples", str(SMALL_BYTES), small_voc], check=True)
        write_wav(big_wav, seconds)
        write_wav(double_wav, 2 * seconds)
        write_wav(small_wav, SMALL_BYTES / 88_200)

        cases = (
            (f"-r 11000 (exact), {big_size / 1e6:.0f} MB 8-bit voice file",
             ["-r", "11000"], big_voc, (small_voc, double_voc)),
            (f"--quality high -r 11000, {seconds} s 16-bit 44100 Hz WAV "
             f"({os.path.getsize(big_wav) / 1e6:.1f} MB)",
             ["--quality", "high", "-r", "11000"], big_wav, (small_wav, double_wav)),
            (f"copy (no -r), {big_size / 1e6:.0f} MB 8-bit voice file", [], big_voc,
             (small_voc, double_voc)),
        )
        print(f"Targets by type, {runs} alternating runs each, medians (wall time, and CPU "
              f"time: user + system); peak resident memory for a source of about "
              f"{SMALL_BYTES // 1000} KB, the large one and one twice as large:")
        over = []
        for label, options, big, (small, double) in cases:
            commands = {kind: [batch, *options, big, os.path.join(work, f"out.{kind}")]
                        for kind in TYPES}
            wall, cpu = measure(commands, runs)
            sizes = {kind: os.path.getsize(commands[kind][-1]) for kind in TYPES}
            memory = {kind: [most_memory(command[:-2] + [source, command[-1]])
                             for source in (small, big, double)]
                      for kind, command in commands.items()}
            print(f"  {label}:")
            print(f"    {'type':5} {'wall ms':>9} {'x voc':>6} {'CPU ms':>9} {'x voc':>6} "
                  f"{'target MB':>9}   RSS KiB: {'small':>6} {'large':>6} {'twice':>6} "
                  f"{'2x-1x':>6}")
            for kind in TYPES:
                ratio = wall[kind] / wall["voc"]
                small_kib, big_kib, double_kib = memory[kind]
                print(f"    .{kind:4} {wall[kind] * 1000:9.1f} {ratio:6.2f} "
                      f"{cpu[kind] * 1000:9.1f} {cpu[kind] / cpu['voc']:6.2f} "
                      f"{sizes[kind] / 1e6:9.2f}            {small_kib:6d} {big_kib:6d} "
                      f"{double_kib:6d} {double_kib - big_kib:6d}")
                if kind != "voc" and ratio > GOAL:
                    over.append((kind, label, ratio))
        print(f"Goal: a WAV or AIFF target within {GOAL} times the .voc target's wall time "
              f"(FLAC encodes, named apart).")
        for kind, label, ratio in over:
            if kind != "flac":
                print(f"  above: .{kind} in {label}: {ratio:.2f} x")
        for kind, label, ratio in over:
            if kind == "flac":
                print(f"  FLAC above: {label}: {ratio:.2f} x")
        if not over:
            print("  every target within it")


if __name__ == "__main__":
    main()
