#!/usr/bin/env python3
"""The exact way against the least a safe conversion must do, measured side by side.

Usage: bench/safe_copy_bench.py BUILD_DIR [--runs N]

Builds bench/safe_copy.c (the baseline: read the source, write half of it into an unnamed
file in the target's directory, flush it, name it and rename it over the target) with cc,
then times it and `voxthin-batch --rate 11000` (22222 samples per second to about half)
alternately, N runs each: on a 16 MB and a 150 MB voice file, and on 2000 voice files of
22,222 samples in one call (`-o DIR`). Reports the medians and the ratios of converter to
baseline, and the system time of both. Nothing is asserted: the figures are for reading.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from conversion_bench import write_large_source
from measuring import timed


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 15
    makevoc = os.path.join(build, "voxthin-makevoc")
    batch = os.path.join(build, "voxthin-batch")
    here = os.path.dirname(os.path.abspath(__file__))

    with tempfile.TemporaryDirectory(prefix="voxthin-bench-") as work:
        baseline = os.path.join(work, "safe_copy")
        subprocess.run(["cc", "-O2", "-o", baseline, os.path.join(here, "safe_copy.c")],
                       check=True)
        cases = []
        for size_mb in (16, 150):
            path = os.path.join(work, f"{size_mb}mb.voc")
            write_large_source(makevoc, path, size_mb * 1_000_000)
            target = os.path.join(work, "out.voc")
            cases.append((f"{size_mb} MB source", [baseline, path, target],
                          [batch, "--rate", "11000", path, target]))
        sources = os.path.join(work, "small")
        targets = os.path.join(work, "targets")
        os.mkdir(sources)
        os.mkdir(targets)
        first = os.path.join(sources, "s0000.voc")
        subprocess.run([makevoc, "--samples", "22222", first], check=True)
        names = [first]
        for n in range(1, 2000):
            names.append(os.path.join(sources, f"s{n:04d}.voc"))
            shutil.copyfile(first, names[-1])
        cases.append(("2000 small sources", [baseline, "-o", targets] + names,
                      [batch, "--rate", "11000", "-o", targets] + names))

        print(f"{runs} runs each, medians (wall time; user + system CPU time):")
        for label, base_command, convert_command in cases:
            timed(base_command)  # the page cache warmed for both
            timed(convert_command)
            base, convert = [], []
            for _ in range(runs):
                base.append(timed(base_command))
                convert.append(timed(convert_command))
            base_wall = statistics.median(t[0] for t in base)
            convert_wall = statistics.median(t[0] for t in convert)
            base_cpu = statistics.median(t[1] for t in base)
            convert_cpu = statistics.median(t[1] for t in convert)
            print(f"  {label}:")
            print(f"    baseline safe copy       {base_wall * 1000:8.2f} ms"
                  f"  (CPU {base_cpu * 1000:7.2f} ms)")
            print(f"    voxthin-batch --rate 11000 {convert_wall * 1000:6.2f} ms"
                  f"  (CPU {convert_cpu * 1000:7.2f} ms)")
            print(f"    ratio converter / baseline {convert_wall / base_wall:6.2f}")


if __name__ == "__main__":
    main()
