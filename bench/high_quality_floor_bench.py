#!/usr/bin/env python3
"""`voxthin-batch --quality high` against the least that its conversion does, side by side.

Usage: bench/high_quality_floor_bench.py BUILD_DIR [--runs N] [--seconds S] [--cpu N]

The floor is bench/soxr_floor.c, built here: it reads the source, runs one libsoxr
instance at the converter's quality for 8-bit targets (SOXR_MQ) and writes 8-bit
samples, rounded, without dither or header, into a file that it flushes and renames
over the target, as a safe conversion does. For each row of the table (an 8-bit voice file, a 16-bit WAV file and a
24-bit FLAC file, of S seconds of a swept tone made by SoX, each lowered and raised at
ratios near 1/2, 2, 44100/20408, 11025/20408, 1000/23000 and 48000/4000), the medians of
N alternating runs on one processor (taskset -c N, 2 unless --cpu says otherwise) of:
  - voxthin-batch --quality high, and with --no-dither;
  - the floor;
  - FFmpeg's aresample with libsoxr at precision 20 (SOXR_HQ's filter, which the
    converter used for 8-bit targets before) to 8-bit samples;
  - FFmpeg's own resampler at its defaults, and SoX's `rate -h`, to 8-bit samples;
then the CPU (user + system) and wall ratios of the converter to the floor, its CPU
against each of the others, and the converter's CPU on every processor against its
CPU on one.
Nothing is asserted: the figures are for reading.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from measuring import alternating_medians, command_line, whole_number_option

# (what, source file, its rate, SoX's encoding of it, target rate)
ROWS = [
    ("voice 22222 -> 11111 (1/2)", "v22.voc", 22222, ["-b", "8", "-e", "unsigned"], 11111),
    ("voice 11111 -> 22222 (2)", "v11.voc", 11111, ["-b", "8", "-e", "unsigned"], 22222),
    ("WAV 44100 -> 20408", "w44.wav", 44100, ["-b", "16"], 20408),
    ("WAV 11025 -> 20408", "w11.wav", 11025, ["-b", "16"], 20408),
    ("WAV 11025 -> 22222 (2)", "w11.wav", 11025, ["-b", "16"], 22222),
    ("FLAC 1000 -> 23000", "f1.flac", 1000, ["-b", "24"], 23000),
    ("FLAC 48000 -> 4000", "f48.flac", 48000, ["-b", "24"], 4000),
]


def median_times(commands, runs, cpu):
    """Medians of (wall, CPU) for each command, run alternately, pinned to processor `cpu`
    unless it is None."""
    pinned = [(["taskset", "-c", str(cpu)] + c) if cpu is not None else c for c in commands]
    return alternating_medians(pinned, runs)


def main():
    build, _, batch = command_line(__doc__)
    runs = whole_number_option("--runs", 5)
    seconds = whole_number_option("--seconds", 300)
    cpu = whole_number_option("--cpu", 2)
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory(prefix="voxthin-bench-") as work:
        floor = os.path.join(work, "soxr_floor")
        subprocess.run(["cc", "-O2", "-o", floor, os.path.join(here, "soxr_floor.c"), "-lsoxr",
                        "-lsndfile", "-lm"], check=True)
        made = set()
        print(f"{seconds} s sources, {runs} runs each on processor {cpu}, medians of CPU "
              "(ratios: the converter's CPU and wall to the floor's, its CPU to the others'):")
        print(f"  {'':28} {'convert':>7} {'nodith':>7} {'floor':>6} {'soxr20':>6}"
              f" {'ffmpeg':>6} {'sox -h':>6}  {'/floor':>11} {'/soxr20':>7} {'/ffmpeg':>7}"
              f" {'/sox':>5}")
        for what, name, rate, encoding, target in ROWS:
            source = os.path.join(work, name)
            if name not in made:
                length = seconds * (4 if rate <= 1000 else 1)
                subprocess.run(["sox", "-n", "-r", str(rate), "-c", "1"] + encoding +
                               [source, "synth", str(length), "sine", f"{rate / 40}-{rate / 3}"],
                               check=True)
                made.add(name)
            out = os.path.join(work, "out")
            # The floor and FFmpeg convert to the rate that the target really gets.
            said = subprocess.run([batch, "-v", "--quality", "high", "-r", str(target), source,
                                   out + ".voc"], check=True, capture_output=True,
                                  text=True).stdout
            real = said.split(" -> ")[2].split()[0]
            commands = [
                [batch, "--quality", "high", "-r", str(target), source, out + ".voc"],
                [batch, "--quality", "high", "--no-dither", "-r", str(target), source,
                 out + ".voc"],
                [floor, source, out + ".raw", real],
                ["ffmpeg", "-y", "-v", "error", "-i", source, "-af",
                 "aresample=resampler=soxr:precision=20", "-ar", str(round(float(real))),
                 "-c:a", "pcm_u8", out + ".wav"],
                ["ffmpeg", "-y", "-v", "error", "-i", source, "-ar", str(round(float(real))),
                 "-c:a", "pcm_u8", out + ".wav"],
                ["sox", source, "-b", "8", "-e", "unsigned", out + ".wav", "rate", "-h", real],
            ]
            ours, plain, least, soxr20, ffmpeg, sox = median_times(commands, runs, cpu)
            ms = [f"{t[1] * 1000:5.0f}ms" for t in (ours, plain, least, soxr20, ffmpeg, sox)]
            print(f"  {what:28} {' '.join(ms)}  {ours[1] / least[1]:5.2f} {ours[0] / least[0]:5.2f}"
                  f" {ours[1] / soxr20[1]:7.2f} {ours[1] / ffmpeg[1]:7.2f} {ours[1] / sox[1]:5.2f}")
            everywhere = median_times(commands[:1], runs, None)[0]
            print(f"  {'':28} on every processor: CPU {everywhere[1] / ours[1]:.2f} times,"
                  f" wall {everywhere[0] / ours[0]:.2f} times the one-processor run")


if __name__ == "__main__":
    if shutil.which("ffmpeg") is None or shutil.which("sox") is None:
        sys.exit("ffmpeg and sox are needed (Debian packages ffmpeg and sox)")
    main()
