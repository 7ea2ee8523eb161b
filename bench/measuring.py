"""What the benchmarks measure of one command: its times and its peak memory."""
import os
import statistics
import subprocess
import sys
import time


def timed(command, statuses=(0,)):
    """Wall time and CPU time (user + system) of a command, in seconds; ends the benchmark
    when the command ends with a status not in `statuses`."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in statuses:
        sys.exit(f"{command[0]} failed with status {status}")
    return wall, usage.ru_utime + usage.ru_stime


def alternating_medians(commands, runs, before=None, statuses=(0,)):
    """Medians of the (wall, CPU) seconds of each of `commands`, run in turn `runs` times
    after one warming run of each (the page cache filled, the libraries mapped);
    `before` (if any) is called before every run; each must end with one of `statuses`."""
    samples = [[] for _ in commands]
    for n in range(runs + 1):
        for command, times in zip(commands, samples):
            if before:
                before()
            measured = timed(command, statuses)
            if n > 0:
                times.append(measured)
    return [(statistics.median(wall for wall, _ in times),
             statistics.median(cpu for _, cpu in times)) for times in samples]


def peak_memory(command, stdin=None, stdout=subprocess.DEVNULL):
    """Peak resident memory of a command in KiB, as GNU time reports it; `stdin` and
    `stdout` are the command's standard streams.

    (The rusage of a child forked from Python counts the interpreter's own pages,
    which the fork shares until the exec.)"""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=stdin, stdout=stdout,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def command_line(usage):
    """The build directory that the benchmark's command line names first, and the paths
    of voxthin-makevoc and voxthin-batch in it; ends with `usage` when it names none."""
    if len(sys.argv) < 2:
        sys.exit(usage)
    build = sys.argv[1]
    return build, os.path.join(build, "voxthin-makevoc"), os.path.join(build, "voxthin-batch")


def whole_number_option(name, default):
    """The whole number after the option `name` on the command line, else `default`."""
    return int(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else default
