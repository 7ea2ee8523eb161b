#!/usr/bin/env python3
"""Sound quality and speed of `voxthin-batch --quality high`, measured from its output.

Usage: bench/quality_bench.py BUILD_DIR [--runs N] [--skip-speed] [--big-memory]

Quality: sources of known tones (an 8-bit voice file at 22222 Hz, time constant 211;
16-bit WAV files at 44100 Hz; an 8-bit voice file at 8000 Hz), written by voxthin-tones,
converted with --quality high; voxthin-tones reads the level of each tone from a DFT under
a Blackman-Harris window over the whole target (10 seconds, so that the 8-bit dither
noise spreads over many bins). Reported:
  - alias suppression: a tone above the new Nyquist frequency (0.55 to 0.95 of the
    source's) beside a 1 kHz tone of the same level; the 1 kHz level less the level at
    the alias's frequency;
  - pass band: the 1 kHz level against the source's;
  - images of upsampling 8000 -> 22050: each tone's level less the level at its images.
Speed: on 8-bit voice files of 16 MB and 150 MB, the medians of N alternating runs of
voxthin-batch --quality high, voxthin-batch (exact), ffmpeg and sox, and their ratios.
Memory: the peak resident memory of --quality high for each voice file above and a
1 MB WAV source, and with --big-memory for a 1.5 GB WAV source too (deleted afterwards).
Nothing is asserted: the figures are for reading.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from measuring import peak_memory, timed

AMPLITUDE = 0.45
SECONDS = 10


def real_rate(requested):
    """The rate that the target's time constant gives for a requested rate."""
    tc = 252 - 1_000_000 // requested
    return 1_000_000 / (256 - tc)


def folded(frequency, rate):
    f = frequency % rate
    return rate - f if f > rate / 2 else f


def levels(tones, path, *frequencies):
    out = subprocess.run([tones, "level", path] + [f"{f:.3f}" for f in frequencies],
                         check=True, capture_output=True, text=True).stdout
    return [float(line.split()[1]) for line in out.splitlines()]


def convert(batch, source, rate, target, *options):
    subprocess.run([batch, "--quality", "high", *options, "-r", str(rate), source, target],
                   check=True)


def quality(build, work):
    tones = os.path.join(build, "voxthin-tones")
    batch = os.path.join(build, "voxthin-batch")
    reference = 20 * __import__("math").log10(AMPLITUDE)
    worst_alias, worst_pass = 1e9, 0.0
    print(f"Alias suppression (dB below the 1 kHz tone), {SECONDS} s sources, "
          f"tones at {AMPLITUDE} of full scale:")
    print(f"  {'source':24} {'rate':>5} {'real':>9} {'tone':>7} {'alias':>8} {'1 kHz':>8} "
          f"{'suppressed':>10}")
    for kind, source_rate, label in (("voc8", 22222, "8-bit VOC 22222 Hz"),
                                     ("wav16", 44100, "16-bit WAV 44100 Hz")):
        actual_source_rate = 1_000_000 / 45 if kind == "voc8" else source_rate
        for rate in (8000, 11000, 22050):
            target_rate = real_rate(rate)
            for fraction in (0.55, 0.65, 0.75, 0.85, 0.95):
                tone = fraction * actual_source_rate / 2
                if tone <= target_rate / 2:
                    continue  # in the target's band: no alias to measure
                source = os.path.join(work, f"alias.{kind}")
                target = os.path.join(work, "alias.voc")
                subprocess.run([tones, "write", kind, str(source_rate), str(SECONDS), source,
                                "1000", f"{tone:.3f}"], check=True)
                convert(batch, source, rate, target)
                alias = folded(tone, target_rate)
                in_band, at_alias = levels(tones, target, 1000, alias)
                suppression = in_band - at_alias
                worst_alias = min(worst_alias, suppression)
                worst_pass = max(worst_pass, abs(in_band - reference))
                print(f"  {label:24} {rate:5d} {target_rate:9.3f} {tone:7.0f} {alias:8.1f} "
                      f"{in_band:8.3f} {suppression:10.1f}")
    print(f"  worst alias suppression: {worst_alias:.1f} dB")
    print(f"Pass band: 1 kHz level off the source's ({reference:.3f} dB) by at most "
          f"{worst_pass:.3f} dB")

    source = os.path.join(work, "up.voc")
    target = os.path.join(work, "up.target.voc")
    subprocess.run([tones, "write", "voc8", "8000", str(SECONDS), source, "1000", "3000"],
                   check=True)
    convert(batch, source, 22050, target)
    target_rate = real_rate(22050)
    print(f"Upsampling 8000 -> 22050 ({target_rate:.3f}): images (dB below their tone):")
    worst_image = 1e9
    for tone in (1000, 3000):
        images = sorted({folded(k * 8000 + sign * tone, target_rate)
                         for k in (1, 2) for sign in (-1, 1)})
        measured = levels(tones, target, tone, *images)
        for image, level in zip(images, measured[1:]):
            worst_image = min(worst_image, measured[0] - level)
            print(f"  tone {tone:5d} ({measured[0]:7.3f} dB): image at {image:8.1f} Hz "
                  f"{measured[0] - level:6.1f} dB down")
    print(f"  worst image: {worst_image:.1f} dB down")


def speed(build, work, runs):
    batch = os.path.join(build, "voxthin-batch")
    makevoc = os.path.join(build, "voxthin-makevoc")
    rate = "11000"
    for samples, label, count in ((16_000_000, "16 MB", runs), (150_000_000, "150 MB",
                                                                  max(3, runs // 2))):
        source = os.path.join(work, "speed.voc")
        target = os.path.join(work, "speed.target.voc")
        subprocess.run([makevoc, "--samples", str(samples), source], check=True)
        commands = {
            "voxthin-batch --quality high": [batch, "--quality", "high", "-r", rate, source,
                                             target],
            "voxthin-batch (exact)": [batch, "-r", rate, source, target],
            "ffmpeg -ar RATE -c:a pcm_u8 -f voc": ["ffmpeg", "-loglevel", "error", "-y", "-i",
                                                   source, "-ar", rate, "-c:a", "pcm_u8", "-f",
                                                   "voc", target],
            "sox -r RATE": ["sox", source, "-r", rate, target],
        }
        walls = {name: [] for name in commands}
        cpus = {name: [] for name in commands}
        timed(commands["voxthin-batch (exact)"])  # the source into the page cache
        for _ in range(count):
            for name, command in commands.items():
                wall, cpu = timed(command)
                walls[name].append(wall)
                cpus[name].append(cpu)
        wall = {name: statistics.median(values) for name, values in walls.items()}
        cpu = {name: statistics.median(values) for name, values in cpus.items()}
        high = "voxthin-batch --quality high"
        print(f"Speed, {label} 8-bit voice file to {rate}, medians of {count} alternating runs "
              f"(wall time, and CPU time: user + system):")
        for name in commands:
            print(f"  {name:36} {wall[name] * 1000:8.1f} ms {wall[name] / wall[high]:6.2f} x"
                  f"   CPU {cpu[name] * 1000:8.1f} ms {cpu[name] / cpu[high]:6.2f} x high's")
        memory_kib = peak_memory(commands[high])
        print(f"  peak resident memory of {high}: {memory_kib} KiB")
        os.remove(source)
        os.remove(target)


def memory(build, work, big):
    batch = os.path.join(build, "voxthin-batch")
    small_source = os.path.join(work, "small.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", small_source, "synth",
                    "5.9", "sine", "1000"], check=True)
    target = os.path.join(work, "memory.voc")
    small = peak_memory([batch, "--quality", "high", "-r", "11000", small_source, target])
    print("Peak resident memory of voxthin-batch --quality high:")
    print(f"  {os.path.getsize(small_source) / 1e6:8.1f} MB WAV source {small:8d} KiB")
    if not big:
        return
    big_source = os.path.join(work, "big.wav")
    try:
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", big_source,
                        "synth", "8500", "sine", "1000"], check=True)
        peak = peak_memory([batch, "--quality", "high", "-r", "11000", big_source, target])
        print(f"  {os.path.getsize(big_source) / 1e6:8.1f} MB WAV source {peak:8d} KiB")
        print(f"  difference {peak - small:8d} KiB")
    finally:
        if os.path.exists(big_source):
            os.remove(big_source)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 7
    for tool in ("ffmpeg", "sox"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (Debian package {tool})")
    with tempfile.TemporaryDirectory(prefix="voxthin-quality-") as work:
        quality(build, work)
        if "--skip-speed" not in sys.argv:
            speed(build, work, runs)
        memory(build, work, "--big-memory" in sys.argv)


if __name__ == "__main__":
    main()
