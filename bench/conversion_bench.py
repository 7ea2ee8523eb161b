#!/usr/bin/env python3
"""Speed and memory of the batch converter against cp, measured side by side.

Usage: bench/conversion_bench.py BUILD_DIR [--runs N] [--size-mb MB]

Writes a large voice file (150 MB unless --size-mb says otherwise: a full sound block from
the project's own generator, then continuation blocks of the same tone) and a 100 KB one,
then times `cp` and `voxthin-batch --rate 11000` on the large file alternately, N runs
each, and reports the medians and their ratio; and reports the peak resident memory of
the converter for both files. Nothing is asserted: the figures are for reading.
"""
import os
import statistics
import subprocess
import tempfile

from measuring import command_line, peak_memory, timed, whole_number_option


def write_large_source(makevoc, path, size):
    """A voice file of about `size` bytes: the generator's largest single block, then
    continuation blocks (type 2) of its samples, then the terminator. The converter takes
    every byte after the prefix as a sample, as it does for any source."""
    subprocess.run([makevoc, "--samples", str(16_777_213), path], check=True)
    with open(path, "rb") as first:
        data = first.read()
    samples = data[32:-1]
    with open(path, "wb") as out:
        out.write(data[:-1])
        written = len(data) - 1
        while written + 4 + 1 < size:
            count = min(len(samples), size - written - 4 - 1)
            out.write(bytes([2]) + count.to_bytes(3, "little") + samples[:count])
            written += 4 + count
        out.write(b"\0")
        written += 1
    return written


def main():
    _, makevoc, batch = command_line(__doc__)
    runs = whole_number_option("--runs", 15)
    size_mb = whole_number_option("--size-mb", 150)

    with tempfile.TemporaryDirectory(prefix="voxthin-bench-") as work:
        big = os.path.join(work, "big.voc")
        small = os.path.join(work, "small.voc")
        big_size = write_large_source(makevoc, big, size_mb * 1_000_000)
        subprocess.run([makevoc, "--samples", str(100_000), small], check=True)
        copy_target = os.path.join(work, "copy.voc")
        convert_target = os.path.join(work, "out.voc")

        # Warm the page cache, so that both commands read from memory.
        timed(["cp", big, copy_target])
        copy_times, convert_times = [], []
        for _ in range(runs):
            copy_times.append(timed(["cp", big, copy_target])[0])
            convert_times.append(timed([batch, "--rate", "11000", big, convert_target])[0])
        big_memory = [peak_memory([batch, "--rate", "11000", big, convert_target])
                      for _ in range(5)]
        small_memory = [peak_memory([batch, "--rate", "11000", small, convert_target])
                        for _ in range(5)]

    copy_median = statistics.median(copy_times)
    convert_median = statistics.median(convert_times)
    size_mb = big_size / 1e6
    print(f"{size_mb:.0f} MB file, {runs} runs each, medians:")
    print(f"  cp                        {copy_median * 1000:8.2f} ms")
    print(f"  voxthin-batch --rate 11000 {convert_median * 1000:7.2f} ms"
          f"  ({size_mb / convert_median:.0f} MB/s)")
    print(f"  ratio converter / cp      {convert_median / copy_median:8.2f}")
    print("peak resident memory of voxthin-batch:")
    print(f"  {size_mb:3.0f} MB source             {max(big_memory):8d} KiB")
    print(f"  100 KB source             {max(small_memory):8d} KiB")
    print(f"  difference                {max(big_memory) - max(small_memory):8d} KiB")


if __name__ == "__main__":
    main()
