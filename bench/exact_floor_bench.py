#!/usr/bin/env python3
"""The exact way of voxthin-batch against its floor, every ratio from one run.

Usage: bench/exact_floor_bench.py BUILD_DIR [--runs N] [--quick] [--cpus LIST]

The floor is bench/safe_copy.c (built here with cc): it reads the source in pieces of
1 MiB and writes a target of the same length as the converter's into an unnamed file
in the target's directory, flushes it and renames it into place. Prints, as medians of
N runs (default 7) taken alternately with their baseline in the same run:

  * CPU time (user + system) of `voxthin-batch --rate 11000` (lowering the rate of a
    22,222 samples-per-second source to about half) over the safe copy's that writes half
    the source, at sources of 16 MB, 150 MB and 1 GB (--quick: 4 MB, 16 MB and 64 MB);
  * the same of `--rate-rule=exact --rate 44000` (raising it to about double) over a safe copy that writes
    as many bytes as that target has (safe_copy -t BYTES), at the middle size;
  * system calls per small file of the converter and of the safe copy, over 2000 voice
    files of 22,222 samples in one call (-o DIR), as `strace -f -c` counts them
    (skipped without strace);
  * CPU time of -j 3 over -j 1 on those 2000 files.

The files are made under TMPDIR (say /dev/shm where the disk is short of room).
With --cpus (say 2,3) every command runs pinned to those processors (taskset -c).
Nothing is asserted: the figures are for reading.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from conversion_bench import write_large_source
from measuring import alternating_medians, command_line, whole_number_option

SMALL_FILES = 2000
SMALL_SAMPLES = 22222


def median_cpu_pair(base_command, command, runs, before=None):
    """Median CPU seconds of `base_command` and of `command`, run alternately."""
    (_, base), (_, other) = alternating_medians([base_command, command], runs, before)
    return base, other


def system_calls(command):
    """The calls that strace -f -c counts of `command`, all kinds together."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as report:
        subprocess.run(["strace", "-f", "-c", "-o", report.name] + command, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in report.read().splitlines():
            if line.rstrip().endswith("total"):
                # % time, seconds, usecs/call, calls, errors (empty without any), "total"
                return int(line.split()[3])
    sys.exit("strace gave no total")


def main():
    build, makevoc, batch = command_line(__doc__)
    runs = whole_number_option("--runs", 7)
    quick = "--quick" in sys.argv
    pin = (["taskset", "-c", sys.argv[sys.argv.index("--cpus") + 1]]
           if "--cpus" in sys.argv else [])
    here = os.path.dirname(os.path.abspath(__file__))
    sizes_mb = (4, 16, 64) if quick else (16, 150, 1000)

    with tempfile.TemporaryDirectory(prefix="voxthin-floor-") as work:
        safe_copy = os.path.join(work, "safe_copy")
        subprocess.run(["cc", "-O2", "-o", safe_copy, os.path.join(here, "safe_copy.c")],
                       check=True)
        target = os.path.join(work, "out.voc")
        print(f"medians of {runs} runs, CPU time (user + system)"
              + (f", pinned to {pin[-1]}" if pin else "") + ":")
        sources = {}
        for size_mb in sizes_mb:
            path = os.path.join(work, f"{size_mb}mb.voc")
            write_large_source(makevoc, path, size_mb * 1_000_000)
            sources[size_mb] = path
            base, exact = median_cpu_pair(pin + [safe_copy, path, target],
                                          pin + [batch, "--rate", "11000", path, target], runs)
            print(f"  lowering, {size_mb:4d} MB: safe copy {base * 1000:8.1f} ms, exact way "
                  f"{exact * 1000:8.1f} ms, ratio {exact / base:5.2f}")
            if size_mb != sizes_mb[1]:
                os.remove(path)

        middle = sources[sizes_mb[1]]
        subprocess.run([batch, "--rate-rule=exact", "--rate", "44000", middle, target], check=True)
        raised = os.path.getsize(target)
        base, exact = median_cpu_pair(pin + [safe_copy, "-t", str(raised), middle, target],
                                      pin + [batch, "--rate-rule=exact", "--rate", "44000", middle, target], runs)
        print(f"  raising, {sizes_mb[1]:4d} MB ({raised} bytes written): safe copy "
              f"{base * 1000:8.1f} ms, exact way {exact * 1000:8.1f} ms, ratio "
              f"{exact / base:5.2f}")
        os.remove(middle)

        small = os.path.join(work, "small")
        out = os.path.join(work, "targets")
        os.mkdir(small)
        first = os.path.join(small, "s0000.voc")
        subprocess.run([makevoc, "--samples", str(SMALL_SAMPLES), first], check=True)
        names = [first]
        for n in range(1, SMALL_FILES):
            names.append(os.path.join(small, f"s{n:04d}.voc"))
            shutil.copyfile(first, names[-1])

        def empty_out():
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        if shutil.which("strace"):
            empty_out()
            copy_calls = system_calls([safe_copy, "-o", out] + names)
            empty_out()
            batch_calls = system_calls([batch, "--rate", "11000", "-o", out] + names)
            print(f"  system calls per small file ({SMALL_FILES} files): safe copy "
                  f"{copy_calls / SMALL_FILES:5.1f}, exact way {batch_calls / SMALL_FILES:5.1f},"
                  f" ratio {batch_calls / copy_calls:5.2f}")
        else:
            print("  system calls per small file: no strace")

        one, three = median_cpu_pair(
            pin + [batch, "--rate", "11000", "-j", "1", "-o", out] + names,
            pin + [batch, "--rate", "11000", "-j", "3", "-o", out] + names, runs, empty_out)
        print(f"  {SMALL_FILES} small files: -j 1 {one * 1000:8.1f} ms, -j 3 "
              f"{three * 1000:8.1f} ms, ratio {three / one:5.2f}")


if __name__ == "__main__":
    main()
