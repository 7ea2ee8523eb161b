#!/usr/bin/env python3
"""Peak memory of `voxthin-batch --quality high` over source and target rates.

Usage: bench/memory_bench.py BUILD_DIR [--samples N]

For each source rate (1000 to 768000) a 16-bit mono WAV source of N samples (default
4,000,000: many of the filter's segments at every ratio) is written by SoX, and converted
with --quality high to each target rate (4000 to 23000); its peak resident memory is
measured by GNU time. The baseline, measured in the same run: the exact way converting an
8-bit voice file of as many samples. Then the source that took the most, four times as
long, and -j 4 over four copies of the source that took
the most, against four times its one-file figure. Reported: each peak in MiB and its ratio
to the baseline, and the largest ratio over the table; nothing is asserted.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from measuring import peak_memory

SOURCE_RATES = (1000, 4000, 8000, 11025, 22050, 44100, 48000, 96000, 192000, 384000, 768000)
TARGET_RATES = (4000, 8000, 11000, 22050, 23000)


def mib(kib):
    return kib / 1024


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    samples = int(sys.argv[sys.argv.index("--samples") + 1]) if "--samples" in sys.argv \
        else 4_000_000
    batch = os.path.join(build, "voxthin-batch")
    makevoc = os.path.join(build, "voxthin-makevoc")
    with tempfile.TemporaryDirectory(prefix="voxthin-memory-") as work:
        target = os.path.join(work, "target.voc")
        voice = os.path.join(work, "voice.voc")
        subprocess.run([makevoc, "--samples", str(samples), voice], check=True)
        baseline = peak_memory([batch, "-r", "11000", voice, target])
        print(f"Baseline: the exact way, {samples} samples of an 8-bit voice file to 11000: "
              f"{mib(baseline):.1f} MiB")
        print(f"Peak memory of --quality high, {samples} samples of 16-bit mono WAV, in MiB "
              f"(and the ratio to the baseline):")
        print(f"  {'source':>7} " + " ".join(f"{rate:>14}" for rate in TARGET_RATES))
        largest, worst = 0, None
        for source_rate in SOURCE_RATES:
            source = os.path.join(work, f"s{source_rate}.wav")
            subprocess.run(["sox", "-n", "-r", str(source_rate), "-b", "16", "-c", "1", source,
                            "synth", f"{samples / source_rate}", "sine", str(source_rate / 10)], check=True)
            cells = []
            for target_rate in TARGET_RATES:
                peak = peak_memory([batch, "--quality", "high", "-r", str(target_rate), source,
                                    target])
                cells.append(f"{mib(peak):6.1f} ({peak / baseline:4.2f})")
                if peak > largest:
                    largest, worst = peak, (source_rate, target_rate)
            if worst is None or worst[0] != source_rate:
                os.remove(source)
            print(f"  {source_rate:>7} " + " ".join(f"{cell:>14}" for cell in cells))
        print(f"Largest: {mib(largest):.1f} MiB ({largest / baseline:.2f} x the baseline), "
              f"{worst[0]} to {worst[1]}")

        source_rate, target_rate = worst
        source = os.path.join(work, f"s{source_rate}.wav")
        longer = os.path.join(work, "longer.wav")
        subprocess.run(["sox", "-n", "-r", str(source_rate), "-b", "16", "-c", "1", longer,
                        "synth", f"{4 * samples / source_rate}", "sine", str(source_rate / 10)], check=True)
        peak = peak_memory([batch, "--quality", "high", "-r", str(target_rate), longer, target])
        os.remove(longer)
        print(f"Four times as long a source, {source_rate} to {target_rate}: {mib(peak):.1f} MiB "
              f"({peak / largest:.2f} x)")
        out = os.path.join(work, "out")
        os.mkdir(out)
        copies = []
        for n in range(4):
            copy = os.path.join(work, f"copy{n}.wav")
            shutil.copyfile(source, copy)
            copies.append(copy)
        four = peak_memory([batch, "--quality", "high", "-j", "4", "-r", str(target_rate), "-o",
                            out] + copies)
        print(f"-j 4 over four such sources: {mib(four):.1f} MiB "
              f"({four / largest:.2f} x one file's, at most 4 allowed)")


if __name__ == "__main__":
    main()
