#!/usr/bin/env python3
"""How much -j N speeds the batch converter up, on many small files and on a few large.

Usage: bench/jobs_bench.py BUILD_DIR [--runs N]

Writes 2000 voice files of 22,222 samples and 8 of 16,777,213 samples with the project's
own generator, and converts each set into an empty directory with -j 1 and -j 2 on two
processors (taskset -c 0,1), and with -j 1 and -j NPROC on all of them. Reports the
median wall time of N runs (default 3) and the speed-up; nothing is asserted.
"""
import os
import shutil
import statistics
import subprocess
import tempfile

from measuring import command_line, timed, whole_number_option


def main():
    _, makevoc, batch = command_line(__doc__)
    runs = whole_number_option("--runs", 3)
    cores = os.cpu_count() or 1

    with tempfile.TemporaryDirectory(prefix="voxthin-jobs-") as work:
        sets = {}
        for name, count, samples in (("small", 2000, 22222), ("large", 8, 16_777_213)):
            directory = os.path.join(work, name)
            os.mkdir(directory)
            first = os.path.join(directory, "f0.voc")
            subprocess.run([makevoc, "--samples", str(samples), first], check=True)
            for n in range(1, count):
                shutil.copyfile(first, os.path.join(directory, f"f{n}.voc"))
            sets[name] = sorted(os.path.join(directory, f) for f in os.listdir(directory))

        out = os.path.join(work, "out")
        for name, sources in sets.items():
            for cpus, jobs in ((["taskset", "-c", "0,1"], 2), ([], cores)):
                medians = {}
                for j in (1, jobs):
                    times = []
                    for _ in range(runs):
                        shutil.rmtree(out, ignore_errors=True)
                        os.mkdir(out)
                        times.append(timed(cpus + [batch, "-r", "11000", "-j", str(j), "-o", out]
                                           + sources)[0])
                    medians[j] = statistics.median(times)
                where = "2 cores" if cpus else f"{cores} cores"
                print(f"{len(sources)} {name} files, {where}: -j 1 {medians[1]:.3f} s, "
                      f"-j {jobs} {medians[jobs]:.3f} s, speed-up {medians[1] / medians[jobs]:.2f}")


if __name__ == "__main__":
    main()
