#!/usr/bin/env python3
"""Peak memory of the batch converter with standard input and output ('-') as source and
target, against the same conversion from file to file, measured in the same run.

Usage: bench/pipe_bench.py BUILD_DIR [--size-mb MB]

Writes a large voice file (150 MB unless --size-mb says otherwise, as conversion_bench.py
writes it) and a 100 KB one, and for both ways of converting (the exact way and
--quality high) measures the converter's peak resident memory file to file and with
`cat SOURCE | voxthin-batch -r 11000 - - > TARGET`, three times each; checks that both
give the same bytes; and prints the figures and the ratio pipe / file. Memory that grew
with the source would show as a ratio far above 1 for the large file.
"""
import filecmp
import os
import subprocess
import sys
import tempfile

from conversion_bench import write_large_source
from measuring import command_line, peak_memory, whole_number_option


def piped_peak_memory(batch_command, source, target):
    """Peak memory of the converter reading `source` through a pipe from cat and writing
    its target through a pipe to cat."""
    with open(target, "wb") as out:
        feeder = subprocess.Popen(["cat", source], stdout=subprocess.PIPE)
        taker = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=out)
        peak = peak_memory(batch_command + ["-", "-"], stdin=feeder.stdout, stdout=taker.stdin)
        feeder.stdout.close()
        taker.stdin.close()
        if feeder.wait() != 0 or taker.wait() != 0:
            sys.exit("cat failed")
    return peak


def main():
    _, makevoc, batch = command_line(__doc__)
    size_mb = whole_number_option("--size-mb", 150)
    rows = []
    with tempfile.TemporaryDirectory(prefix="voxthin-bench-") as work:
        big = os.path.join(work, "big.voc")
        small = os.path.join(work, "small.voc")
        big_size = write_large_source(makevoc, big, size_mb * 1_000_000)
        subprocess.run([makevoc, "--samples", str(100_000), small], check=True,
                       stdout=subprocess.DEVNULL)
        file_target = os.path.join(work, "file.voc")
        pipe_target = os.path.join(work, "pipe.voc")
        for way, options in (("exact", []), ("--quality high", ["--quality", "high"])):
            command = [batch, "--rate", "11000"] + options
            for name, source in ((f"{big_size / 1e6:.0f} MB", big), ("100 KB", small)):
                by_file = max(peak_memory(command + [source, file_target]) for _ in range(3))
                by_pipe = max(piped_peak_memory(command, source, pipe_target) for _ in range(3))
                if not filecmp.cmp(file_target, pipe_target, shallow=False):
                    sys.exit(f"{way}, {name}: the pipe gives other bytes than the file")
                rows.append((way, name, by_file, by_pipe))
    print("peak resident memory of voxthin-batch, file to file and through pipes:")
    print(f"  {'way':16s}{'source':>8s}{'file KiB':>11s}{'pipe KiB':>11s}{'pipe / file':>13s}")
    for way, name, by_file, by_pipe in rows:
        print(f"  {way:16s}{name:>8s}{by_file:11d}{by_pipe:11d}{by_pipe / by_file:13.2f}")


if __name__ == "__main__":
    main()
