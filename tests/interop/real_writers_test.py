#!/usr/bin/env python3
"""Voice files as other programs write them, made here: SoX (8 and 16-bit, mono and
stereo, at several rates, with and without -b 16), FFmpeg (one block per packet), and
files of every block type, without a terminator and with a header of 30 bytes, written
by this test. Each is

- read whole by voxthin-info: every frame the writer wrote, in its JSON, status 0;
- converted whole by voxthin-batch in both ways where they apply: the filter's target
  holds the source's frames x the ratio of the rates within 1, the exact way's as many
  samples as its stepping picks (worked out here in single precision);
- decoded by FFmpeg and by SoX to the samples the target holds (as far as each reads
  files with markers, silence and repeats: FFmpeg stops at a repeat's end and skips
  silence; SoX stops at a marker and after a silence block).

Then damaged files: the lines, the JSON and the status of voxthin-info.

Usage: real_writers_test.py VOXTHIN_BATCH VOXTHIN_INFO   (exit 0 passed, 1 failed, 77 skipped)
"""
import json
import os
import shutil
import struct
import subprocess
import sys

from interop_support import block, fail, failures, header, path, require, run, tone8, work

batch, info = sys.argv[1], sys.argv[2]
require("sox", "soxi", "ffmpeg")


def tone16(count, channels=1):
    return b"".join(struct.pack("<h", ((n * 2000) % 40000) - 20000) for n in range(count * channels))


def extended_tc(rate, channels):
    return round(65536 - 256000000 / (channels * rate))


# --- the exact way's count, worked out in single precision ---------------------------

def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def rate_of(tc):
    return f32(1000000.0 / (256 - tc))


def exact_count(samples, source_tc, requested, terminated=True):
    """The samples the exact way keeps of `samples` joined samples and their terminator
    (where the file has one), in chunks of 4096, each stepped from 1 by sourceRate /
    newRate in floats."""
    new_tc = 252 - 1000000 // requested
    step = f32(rate_of(source_tc) / rate_of(new_tc))
    left, kept = samples + (1 if terminated else 0), 0
    while left > 0:
        length = min(left, 4096)
        x = 1.0
        while x <= length:
            kept += 1
            x = f32(x + step)
        left -= length
    return kept


def target_rate(requested):
    return 1000000.0 / (256 - (252 - 1000000 // requested))


# --- the table ------------------------------------------------------------------------

def sox_source(name, rate, channels, seconds, out_args):
    wav = path(name + ".wav")
    run("sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav, "synth", str(seconds),
        "sine", "440", "sine", "1300", "vol", "0.5")
    run("sox", wav, *out_args, path(name + ".voc"))
    frames = int(run("soxi", "-s", wav).stdout)
    return frames


def ffmpeg_source(name, rate, channels, seconds, codec):
    wav = path(name + ".wav")
    run("sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav, "synth", str(seconds),
        "sine", "440", "vol", "0.5")
    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", codec, "-f", "voc", path(name + ".voc"))
    return int(run("soxi", "-s", wav).stdout)


# (name, frames, exact time constant or None, rates)
table = []
for rate in (8000, 11025, 22050, 44100):
    for channels in (1, 2):
        for bits, args in (("8", ["-b", "8"]), ("16", ["-b", "16"]), ("default", [])):
            name = f"sox{bits}_{channels}ch_{rate}"
            frames = sox_source(name, rate, channels, 0.7, args)
            exact = 256 - round(1000000 / rate) if bits == "8" and channels == 1 else None
            table.append((name, frames, exact))
for rate in (11025, 22050):
    for channels in (1, 2):
        name = f"ffmpeg_u8_{channels}ch_{rate}"
        frames = ffmpeg_source(name, rate, channels, 2.3, "pcm_u8")
        exact = 256 - round(1000000 / rate) if channels == 1 else None
        table.append((name, frames, exact))
table.append(("ffmpeg_s16_1ch_22050", ffmpeg_source("ffmpeg_s16_1ch_22050", 22050, 1, 2.3,
                                                    "pcm_s16le"), None))

# Every block type, at one rate of 10989 frames per second (time constant 165).
every = (header()
         + block(1, bytes([165, 0]) + tone8(3000))
         + block(5, b"every block type\0")
         + block(2, tone8(1000))
         + block(3, struct.pack("<HB", 2000 - 1, 165))
         + block(4, struct.pack("<H", 11))
         + block(6, struct.pack("<H", 2))
         + block(8, struct.pack("<HBB", extended_tc(10989.011, 2), 0, 1))
         + block(1, bytes([0, 0]) + tone8(2000 * 2))
         + block(7, b"")
         + block(9, struct.pack("<IBBHI", 10989, 8, 1, 0, 0) + tone8(1500))
         + block(9, struct.pack("<IBBHI", 10989, 16, 2, 4, 0) + tone16(1200, 2))
         + b"\0")
open(path("every.voc"), "wb").write(every)
table.append(("every", 3000 + 1000 + 2000 + 1500 + 1200, None))
eight = header() + block(1, bytes([165, 0]) + tone8(5000)) + block(2, tone8(2000))
open(path("unterminated.voc"), "wb").write(eight)
table.append(("unterminated", 7000, 165))
wide = header(30) + block(1, bytes([165, 0]) + tone8(5000)) + b"\0"
open(path("header30.voc"), "wb").write(wide)
table.append(("header30", 5000, 165))


def inspect(name, check=True):
    done = run(info, "--json", path(name), check=check)
    try:
        document = json.loads(done.stdout)
    except ValueError as error:
        fail(f"{name}: voxthin-info --json is no JSON: {error}: {done.stdout[:200]!r}")
        return None
    return document


def sound_samples(document, stop_kinds=()):
    """The sound frames before the first block of a kind in `stop_kinds`."""
    total = 0
    for entry in document["blocks"]:
        if entry["kind"] in stop_kinds:
            break
        if entry["kind"] == "sound":
            total += entry["samples"]
    return total


def decoded_frames(command):
    done = subprocess.run(command, capture_output=True)
    return len(done.stdout), done


def ffmpeg_decodes(targets):
    """FFmpeg's decodes of the targets to unsigned 8-bit samples, as (count, status, what
    it said) each. One run of FFmpeg decodes them all (most of a run is its start); when
    that run fails, each is decoded alone, so that the failing ones are known."""
    raws = [path(f"ffmpeg{n}.raw") for n in range(len(targets))]
    command = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
    for target in targets:
        command += ["-i", target]
    for n, raw in enumerate(raws):
        command += ["-map", f"{n}:a", "-f", "u8", raw]
    done = subprocess.run(command, capture_output=True)
    if done.returncode == 0:
        return [(os.path.getsize(raw), 0, b"") for raw in raws]
    decodes = []
    for target in targets:
        count, alone = decoded_frames(["ffmpeg", "-nostdin", "-v", "error", "-i", target,
                                       "-f", "u8", "-"])
        decodes.append((count, alone.returncode, alone.stderr))
    return decodes


checked = 0
ffmpeg_checks = []  # target, the samples it holds before a repeat's end
for name, frames, exact_tc in table:
    document = inspect(name + ".voc")
    if document is None:
        continue
    if document["fault"]:
        fail(f"{name}: voxthin-info finds a fault: {document['oddities']}")
    if sound_samples(document) != frames:
        fail(f"{name}: voxthin-info reads {sound_samples(document)} frames, the writer wrote {frames}")
    # The lines: the header, one a block and the terminator, one an oddity, the totals.
    lines = run(info, "-v", path(name + ".voc")).stdout.decode().splitlines()
    blocks = len(document["blocks"]) + (document["terminator"] is not None)
    shape = ([line.split(":")[0] for line in lines[1:1 + blocks]]
             == [f"  offset {b['offset']}" for b in document["blocks"]]
             + ([f"  offset {document['terminator']}"] if document["terminator"] is not None else []))
    if (len(lines) != 3 + blocks + len(document["oddities"]) or not shape
            or lines[-1] != "  total duration " + document["duration_text"]):
        fail(f"{name}: voxthin-info's lines do not match its JSON:\n" + "\n".join(lines))
    silence = sum(b["samples"] / b["rate"] for b in document["blocks"] if b["kind"] == "silence")
    for requested in (11025, 8000):
        for way in (["--quality", "high"], []) if exact_tc is not None else (["--quality", "high"],):
            target = path(f"{name}.{requested}.{'exact' if not way else 'high'}.voc")
            done = run(batch, *way, "-r", str(requested), path(name + ".voc"), target)
            if done.returncode != 0:
                continue
            checked += 1
            converted = inspect(os.path.basename(target))
            if converted is None:
                continue
            if converted["fault"]:
                fail(f"{target}: the target has a fault: {converted['oddities']}")
            samples = sound_samples(converted)
            if way:
                # Frames of sound at the source's rate, silence counted apart.
                source_rate = next(b["rate"] for b in document["blocks"] if b["kind"] == "sound")
                expected = frames * target_rate(requested) / source_rate
                if abs(samples - expected) > 1:
                    fail(f"{target}: {samples} samples, the source's frames x the ratio give {expected:.2f}")
            elif samples != exact_count(frames, exact_tc, requested, document["terminator"] is not None):
                fail(f"{target}: {samples} samples, the stepping keeps "
                     f"{exact_count(frames, exact_tc, requested, document['terminator'] is not None)}")
            target_silence = sum(b["samples"] / b["rate"] for b in converted["blocks"]
                                 if b["kind"] == "silence")
            if abs(target_silence - silence) > 1.5 / target_rate(requested):
                fail(f"{target}: {target_silence:.4f} s of silence, the source has {silence:.4f} s")
            kinds = {b["kind"] for b in converted["blocks"]}
            ffmpeg_checks.append((target, sound_samples(converted, ("repeat end",))))
            sox_count, done = decoded_frames(["sox", "-V1", target, "-t", "u8", "-"])
            if kinds & {"marker", "silence"}:
                wanted = sound_samples(converted, ("marker", "silence"))
                ok = sox_count >= wanted
            else:
                wanted = samples
                ok = sox_count == wanted
            if done.returncode != 0 or not ok:
                fail(f"{target}: SoX decodes {sox_count} samples (status {done.returncode}), "
                     f"the target holds {wanted}")

decodes = ffmpeg_decodes([target for target, _ in ffmpeg_checks])
for (target, held), (count, status, said) in zip(ffmpeg_checks, decodes):
    if status != 0 or count != held:
        fail(f"{target}: FFmpeg decodes {count} samples (status {status}: "
             f"{said.decode(errors='replace')}), the target holds {held} before a repeat's end")

# --- the rules of the rate, as SoX, FFprobe and voxthin-info read the targets ----------

song = header() + block(1, bytes([211, 0]) + tone8(22222)) + b"\0"
open(path("song22.voc"), "wb").write(song)
marked = (header() + block(1, bytes([211, 0]) + tone8(11111)) + block(4, struct.pack("<H", 5))
          + block(2, tone8(11111)) + b"\0")
open(path("marked22.voc"), "wb").write(marked)
for args, plays in ((["-r", "22050"], 1000000 / 49), (["--rate-rule=nearest", "-r", "22050"], 1000000 / 45),
                    (["--rate-rule=exact", "-r", "22050"], 22050), (["--rate-rule=exact", "-r", "44100"], 44100),
                    (["--rate-rule=nearest", "-r", "48000"], 1000000 / 21),
                    (["--rate-rule=exact", "-r", "11025"], 11025), (["--time-constant=165"], 1000000 / 91)):
    for quality in ([], ["--quality", "high"]):
        for source in ("song22.voc", "marked22.voc"):
            target = path("rule.voc")
            done = run(batch, *quality, *args, path(source), target, check=False)
            what = f"{' '.join(quality + args)} {source}"
            if done.returncode != 0:
                fail(f"{what}: status {done.returncode}: {done.stderr.decode()}")
                continue
            sox_rate = float(run("soxi", "-r", target).stdout)
            probed = run("ffprobe", "-v", "error", "-show_entries", "stream=sample_rate", "-of",
                         "default=nw=1:nk=1", target).stdout.decode().split()
            document = inspect("rule.voc")
            info_rate = next((b["rate"] for b in document["blocks"] if b["kind"] == "sound"), None)
            if abs(sox_rate - plays) > 0.05 or abs(int(probed[0]) - plays) >= 1:
                fail(f"{what}: SoX reads {sox_rate}, FFprobe {probed}, the target plays at {plays}")
            if info_rate is None or abs(info_rate - plays) > 1e-6 * plays:
                fail(f"{what}: voxthin-info reads {info_rate}, the target plays at {plays}")
            # The exact rule's rate is to the hertz, within 0.01 % of what was asked.
            if "exact" in " ".join(args) and abs(plays - int(args[-1])) > 0.0001 * plays:
                fail(f"{what}: {plays} is not the rate asked for")
            if document["fault"] or (source == "marked22.voc" and
                                     [b["kind"] for b in document["blocks"]].count("marker") != 1):
                fail(f"{what}: the target's blocks: {document['blocks']}")

# --- files written into a pipe, whose writer could not go back to put their length -----

# SoX writes a size near 2 GiB into an AIFF's header, FFmpeg a FLAC total of 0 samples: no
# length is declared, so none is cut, and the count is the samples that came.
raw = path("noise.raw")
open(raw, "wb").write(bytes((n * 37) & 0xFF for n in range(48000)))
for name, command in (
        ("sox_pipe.aiff", ["sox", "-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c",
                           "1", "-", "-t", "aiff", "-"]),
        ("ffmpeg_pipe.flac", ["ffmpeg", "-v", "error", "-f", "s16le", "-ar", "8000", "-ac", "1",
                              "-i", "-", "-f", "flac", "-"])):
    with open(raw, "rb") as source, open(path(name), "wb") as written:
        # The writer's output goes through a pipe, as a shell's | would take it.
        writer = subprocess.Popen(command, stdin=source, stdout=subprocess.PIPE)
        shutil.copyfileobj(writer.stdout, written)
        writer.wait()
    done = run(batch, "-v", "-r", "11025", path(name), path(name + ".voc"), check=False)
    said = done.stdout.decode() + done.stderr.decode()
    if done.returncode != 0 or "declares" in said or "9223372036854775807" in said:
        fail(f"{name}: status {done.returncode}: {said}")
    elif " 24000 -> " not in said:
        fail(f"{name}: the -v line does not count the 24000 samples that came: {said}")
    document = inspect(name)
    if document is not None and name.endswith(".flac") and document.get("frames") is not None:
        fail(f"{name}: voxthin-info counts {document.get('frames')} frames that no header declares")

# --- damaged files, and what voxthin-info says about them -----------------------------

good = header() + block(1, bytes([165, 0]) + tone8(1000)) + b"\0"
damaged = {
    "cut.voc": (good[:600], 1, "fault: block type 1 (sound data) at offset 26: its length of "
                "1002 bytes runs past the end of the file; the 570 bytes there are used"),
    "garbage.voc": (good[:-1] + b"\x62garbage" + b"\0", 1,
                    "fault: block type 98 at offset 1032: not a block type of voice files"),
    "trailing.voc": (good + b"xyz", 0, "oddity: 3 bytes after the terminator at offset 1032"),
    "notvoice.voc": (b"RIFF" + b"\0" * 60, 1, "notvoice.voc: not a voice file"),
    "sox_short.voc": (None, 0, "stops 8 bytes before the terminator"),
}
sox_like = (header() + block(9, struct.pack("<IBBHI", 22050, 16, 1, 4, 0) + tone16(500)) + b"\0")
sox_like = sox_like[:27] + struct.pack("<I", 12 + 1000 - 8)[:3] + sox_like[30:]
for name, (data, status, line) in damaged.items():
    open(path(name), "wb").write(data if data is not None else sox_like)
    done = run(info, path(name), check=False)
    text = done.stdout.decode()
    if done.returncode != status:
        fail(f"voxthin-info {name}: status {done.returncode}, expected {status}: {text}")
    if line not in text:
        fail(f"voxthin-info {name}: no line with {line!r} in:\n{text}")
    if "total duration" not in text and name != "notvoice.voc":
        fail(f"voxthin-info {name}: no total duration in:\n{text}")
    document = inspect(name, check=False)
    if document is not None and document["fault"] != (status == 1):
        fail(f"voxthin-info --json {name}: fault {document['fault']}")

# Several files: one document each, the status of the worst; the usage errors.
names = [path(n) for n in ("trailing.voc", "cut.voc", "every.voc")]
done = run(info, "--json", *names, check=False)
documents = [json.loads(line) for line in done.stdout.decode().splitlines()]
if done.returncode != 1 or [d["file"] for d in documents] != names:
    fail(f"voxthin-info --json of three files: status {done.returncode}, {len(documents)} documents")
every_doc = documents[-1] if documents else {}
markers = [b.get("marker") for b in every_doc.get("blocks", []) if b["kind"] == "marker"]
texts = [b.get("text") for b in every_doc.get("blocks", []) if b["kind"] == "text"]
repeats = [b.get("repeat_count") for b in every_doc.get("blocks", []) if b["kind"] == "repeat start"]
if markers != [11] or texts != ["every block type"] or repeats != [2]:
    fail(f"every.voc: markers {markers}, texts {texts}, repeats {repeats}")
# The repeated part (2000 stereo frames at 10989) plays 3 times: its count and once more.
if every_doc.get("duration_text") != "0:00:01.338":
    fail(f"every.voc: total duration {every_doc.get('duration_text')}")
# A text of any bytes: valid UTF-8 as it is, other bytes as the code points of their value,
# quotes, backslashes and control characters escaped; in the lines, control bytes as \xNN.
odd_text = 'say "hi" \\ \x01 caf\u00e9 '.encode("utf-8") + b"\x82\xff"
open(path("text.voc"), "wb").write(header() + block(5, odd_text + b"\0") + good[26:])
document = inspect("text.voc")
wanted = odd_text[:-2].decode("utf-8") + "\x82\xff"
if document is None or [b.get("text") for b in document["blocks"] if b["kind"] == "text"] != [wanted]:
    fail(f"text.voc: the text in the JSON is not {wanted!r}: {document}")
if "\\x01" not in run(info, path("text.voc")).stdout.decode("utf-8", "replace"):
    fail("text.voc: the line shows the control byte as it is")

done = run(info, path("missing.voc"), check=False)
if done.returncode != 1 or b"No such file" not in done.stderr:
    fail(f"voxthin-info of a missing file: status {done.returncode}, {done.stderr!r}")
for arguments in ([], ["--bogus", path("every.voc")]):
    done = run(info, *arguments, check=False)
    if done.returncode != 2 or done.stdout:
        fail(f"voxthin-info {arguments}: status {done.returncode}, expected 2 and no report")

shutil.rmtree(work)
print(f"{checked} conversions of {len(table)} sources checked, {len(failures)} failures")
sys.exit(1 if failures else 0)
