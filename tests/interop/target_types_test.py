#!/usr/bin/env python3
"""Targets of every type, and sources of other formats, as SoX and FFmpeg read them.

- Round trips: a voice file written here (one time constant, a marker, a text, a part
  repeated twice more, a part repeated without end, a silence block between) taken to
  WAV and to AIFF, at 8 and 16 bits, and back: the same samples (the silence as samples
  of 128), time constant, markers, texts and repeated parts, read from the blocks here.
  On the way the WAV's cue, labl and smpl chunks and the AIFF's MARK and INST chunks
  are read here too.
- WAV files with cue points and loops written here, into a voice file and back into a
  WAV: the loops and cue points come back, and the samples.
- Every WAV, AIFF and FLAC target decoded by SoX and by FFmpeg to the samples worked out
  here, at 8 and 16 bits, mono and stereo (a stereo WAV of SoX's, kept bit for bit).
- Rates as SoX and FFprobe read them, of each rule and of --time-constant; the exact
  way's picked samples (worked out here in single precision), the same in a WAV as in
  the voice file of the same conversion, cue points and loops where its blocks stand.
- Refusals: one line, the status, and no target left.
- What a FLAC or AIFF target cannot hold: converted, with one warning line.
- Sources of Ogg Vorbis, AU and CAF, written by SoX, into a voice file and a WAV.

voxthin-info's view of the targets is checked against what is read here, besides.

Usage: target_types_test.py VOXTHIN_BATCH VOXTHIN_INFO   (exit 0 passed, 1 failed, 77 skipped)
"""
import concurrent.futures
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import time

from interop_support import block, fail, failures, header, path, require, run, tone8, work

batch, info = sys.argv[1], sys.argv[2]
require("sox", "soxi", "ffmpeg", "ffprobe")
started = time.monotonic()


def said(done):
    return done.stderr.decode(errors="replace").splitlines()


ENDLESS = 0xFFFF

# --- reading voice files: blocks, samples, and where the markers and the rest stand ----

def read_voice(name):
    """The voice file's sound, its silence as samples of 128 (8-bit mono), and its
    markers (number, frame), texts (text, frame) and repeated parts (count, first frame,
    end frame), the frames counted from the start of the sound."""
    data = open(path(name), "rb").read()
    voice = {"samples": bytearray(), "frames": 0, "kinds": [], "tcs": set(), "new_format": [],
             "markers": [], "texts": [], "repeats": [], "silences": []}
    if data[:20] != b"Creative Voice File\x1a":
        fail(f"{name}: no voice file header: {data[:20]!r}")
        return voice
    offset = struct.unpack_from("<H", data, 20)[0]
    open_repeats = []
    while offset < len(data) and data[offset] != 0:
        kind = data[offset]
        length = int.from_bytes(data[offset + 1:offset + 4], "little")
        body = data[offset + 4:offset + 4 + length]
        offset += 4 + length
        voice["kinds"].append(kind)
        if kind == 1:
            voice["tcs"].add(body[0])
            if body[1] != 0:
                fail(f"{name}: a sound block of pack type {body[1]}")
            voice["samples"] += body[2:]
            voice["frames"] += len(body) - 2
        elif kind == 2:
            voice["samples"] += body
            voice["frames"] += len(body)
        elif kind == 3:
            count, tc = struct.unpack("<HB", body)
            voice["tcs"].add(tc)
            voice["silences"].append((voice["frames"], count + 1))
            voice["samples"] += b"\x80" * (count + 1)
            voice["frames"] += count + 1
        elif kind == 4:
            voice["markers"].append((struct.unpack("<H", body)[0], voice["frames"]))
        elif kind == 5:
            voice["texts"].append((body.rstrip(b"\0").decode("latin-1"), voice["frames"]))
        elif kind == 6:
            open_repeats.append((struct.unpack("<H", body)[0], voice["frames"]))
        elif kind == 7:
            count, start = open_repeats.pop()
            voice["repeats"].append((count, start, voice["frames"]))
        elif kind == 9:
            rate, bits, channels, codec = struct.unpack_from("<IBBH", body)
            voice["new_format"].append((rate, bits, channels, codec))
            voice["samples"] += body[12:]
            voice["frames"] += (len(body) - 12) // (bits // 8 * channels)
        else:
            fail(f"{name}: a block of type {kind} at offset {offset - 4 - length}")
    voice["repeats"].sort(key=lambda r: r[1])
    if offset >= len(data):
        fail(f"{name}: no terminator")
    if open_repeats:
        fail(f"{name}: a repeat start without its end")
    return voice


# --- reading WAV and AIFF files by hand ------------------------------------------------

def chunks(data, little):
    order = "<I" if little else ">I"
    position = 12
    while position + 8 <= len(data):
        size = struct.unpack_from(order, data, position + 4)[0]
        yield data[position:position + 4], data[position + 8:position + 8 + size]
        position += 8 + size + (size & 1)


def read_wav(name):
    """Rate, channels, bits, the data chunk's bytes, the cue points as (frame, label) in
    their order and the loops as (start, end, play count) with the end exclusive."""
    data = open(path(name), "rb").read()
    wav = {"rate": None, "channels": None, "bits": None, "data": b"", "cues": [], "loops": [],
           "lists": []}
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{name}: no RIFF WAVE header: {data[:12]!r}")
        return wav
    cue_points, labels = [], {}
    for kind, body in chunks(data, True):
        if kind == b"fmt ":
            _, wav["channels"], wav["rate"], _, _, wav["bits"] = struct.unpack_from("<HHIIHH", body)
        elif kind == b"data":
            wav["data"] = body
        elif kind == b"cue ":
            for n in range(struct.unpack_from("<I", body)[0]):
                cue_id, _, _, _, _, offset = struct.unpack_from("<II4sIII", body, 4 + 24 * n)
                cue_points.append((cue_id, offset))
        elif kind == b"LIST" and body[:4] == b"adtl":
            position = 4
            while position + 8 <= len(body):
                sub, size = body[position:position + 4], struct.unpack_from("<I", body, position + 4)[0]
                if sub == b"labl":
                    cue_id = struct.unpack_from("<I", body, position + 8)[0]
                    labels[cue_id] = body[position + 12:position + 8 + size].rstrip(b"\0").decode("latin-1")
                position += 8 + size + (size & 1)
            # The bytes that no labl chunk takes, at the end of the list.
            wav["lists"].append(len(body) - position)
        elif kind == b"smpl":
            for n in range(struct.unpack_from("<I", body, 28)[0]):
                _, mode, start, last, _, plays = struct.unpack_from("<6I", body, 36 + 24 * n)
                if mode != 0:
                    fail(f"{name}: a loop of mode {mode}, not forward")
                wav["loops"].append((start, last + 1, plays))
    wav["cues"] = [(offset, labels.get(cue_id)) for cue_id, offset in cue_points]
    return wav


def extended80(raw):
    exponent, mantissa = struct.unpack(">HQ", raw)
    return math.ldexp(mantissa, (exponent & 0x7FFF) - 16383 - 63)


def read_aiff(name):
    """As read_wav: the markers that no loop takes are its cue points, a loop's play count
    is in the label of its first marker (loop x3, or loop for one without end)."""
    data = open(path(name), "rb").read()
    aiff = {"rate": None, "channels": None, "bits": None, "frames": None, "data": b"", "cues": [],
            "loops": [], "labels": []}
    if data[:4] != b"FORM" or data[8:12] not in (b"AIFF", b"AIFC"):
        fail(f"{name}: no FORM AIFF header: {data[:12]!r}")
        return aiff
    markers, loop_ids = {}, []
    for kind, body in chunks(data, False):
        if kind == b"COMM":
            aiff["channels"], aiff["frames"], aiff["bits"] = struct.unpack_from(">HIH", body)
            aiff["rate"] = extended80(body[8:18])
        elif kind == b"SSND":
            offset = struct.unpack_from(">I", body)[0]
            aiff["data"] = body[8 + offset:]
        elif kind == b"MARK":
            position = 2
            for _ in range(struct.unpack_from(">H", body)[0]):
                marker_id, frame, size = struct.unpack_from(">HIB", body, position)
                label = body[position + 7:position + 7 + size].decode("latin-1")
                markers[marker_id] = (frame, label)
                position += 7 + size + (1 - size % 2)
        elif kind == b"INST":
            for first in (8, 14):
                mode, begin, end = struct.unpack_from(">HHH", body, first)
                if mode != 0:
                    loop_ids.append((mode, begin, end))
    for mode, begin, end in loop_ids:
        if mode != 1 or begin not in markers or end not in markers:
            fail(f"{name}: a loop of mode {mode} between markers {begin} and {end} of {markers}")
            continue
        (start, label), (stop, end_label) = markers[begin], markers[end]
        aiff["labels"] += [label, end_label]
        plays = 0 if label == "loop" else int(label[len("loop x"):]) if label.startswith("loop x") else None
        aiff["loops"].append((start, stop, plays))
    taken = {i for _, begin, end in loop_ids for i in (begin, end)}
    aiff["cues"] = [markers[i] for i in sorted(markers) if i not in taken]
    return aiff


def read_target(name):
    return read_aiff(name) if name.lower().endswith((".aiff", ".aif")) else read_wav(name)


def info_view(name):
    """voxthin-info's cue points and loops of a WAV or AIFF file."""
    done = run(info, "--json", path(name))
    try:
        document = json.loads(done.stdout)
    except ValueError:
        fail(f"{name}: voxthin-info --json is no JSON: {done.stdout[:200]!r}")
        return None
    return ([(c["frame"], c["name"]) for c in document["cues"]],
            [(loop["start"], loop["end"], loop["count"]) for loop in document["loops"]])


# --- SoX and FFmpeg as the readers ------------------------------------------------------

def output(faults, *args):
    """The standard output of the command; a failing one is added to `faults`."""
    done = subprocess.run(args, capture_output=True)
    if done.returncode != 0:
        faults.append(f"{' '.join(args)}: status {done.returncode}: "
                      f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def decoded(faults, name, bits, reader="sox"):
    """SoX's (or FFmpeg's) samples of the file, without dither: unsigned bytes at 8 bits,
    signed numbers at 16 (interleaved where stereo)."""
    if reader == "sox":
        raw = output(faults, "sox", "-D", path(name), "-t", "raw",
                     "-e", "unsigned" if bits == 8 else "signed", "-b", str(bits), "-L", "-")
    else:
        raw = output(faults, "ffmpeg", "-nostdin", "-v", "error", "-i", path(name), "-f",
                     "u8" if bits == 8 else "s16le", "-")
    return list(raw) if bits == 8 else [v for (v,) in struct.iter_unpack("<h", raw[:len(raw) // 2 * 2])]


def reader_faults(name, expected, rate, bits, channels):
    """What SoX, SoXi, FFprobe and FFmpeg read of the file otherwise than `expected` at
    `rate` in `channels`, one line each."""
    faults = []
    sox_rate = float(output(faults, "soxi", "-r", path(name)) or "nan")
    stream = output(faults, "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=sample_rate,duration_ts,channels", "-of", "json", path(name))
    try:
        entry = json.loads(stream)["streams"][0]
    except (ValueError, LookupError):
        return faults + [f"{name}: FFprobe gives no stream: {stream[:200]!r}"]
    ff_rate, ff_channels = int(entry["sample_rate"]), entry.get("channels")
    frames = len(expected) // channels
    if abs(sox_rate - rate) > 0.05 or ff_rate != round(rate) or ff_channels != channels:
        faults.append(f"{name}: SoX reads the rate {sox_rate}, FFprobe {ff_rate} in {ff_channels} "
                      f"channels, expected {rate} in {channels}")
    # SoX counts no frames of a voice file before decoding it, and FFprobe guesses them
    # from its size; they count those of the other types.
    if not name.endswith(".voc"):
        sox_frames = int(output(faults, "soxi", "-s", path(name)) or "-1")
        if sox_frames != frames or entry.get("duration_ts") != frames:
            faults.append(f"{name}: SoX counts {sox_frames} frames, FFprobe "
                          f"{entry.get('duration_ts')}, expected {frames}")
    for reader in ("sox", "ffmpeg"):
        samples = decoded(faults, name, bits, reader)
        if samples != expected:
            first = next((n for n, (a, b) in enumerate(zip(samples, expected)) if a != b),
                         min(len(samples), len(expected)))
            faults.append(f"{name}: {'SoX' if reader == 'sox' else 'FFmpeg'} decodes {len(samples)} "
                          f"samples, expected {len(expected)}; the first difference at {first}")
    return faults


# The files to be read by SoX and FFmpeg, all at once at the end (each name written once).
pending = []


def check_decoded(name, expected, rate, bits, channels=1):
    """SoX and FFmpeg are to read `expected` (8-bit unsigned bytes, or 16-bit numbers)."""
    if any(name == other for other, *_ in pending):
        fail(f"{name}: written twice, read once")
    pending.append((name, list(expected), rate, bits, channels))


def wide(samples8):
    return [(v - 128) * 256 for v in samples8]


def narrow(samples16):
    """16-bit samples rounded to unsigned 8 bits, as SoX rounds without dither."""
    return [min(255, (v + 128) // 256 + 128) for v in samples16]


def tc_rate(tc):
    return 1000000 / (256 - tc)


# --- the exact way's picks, worked out in single precision -------------------------------

def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def exact_picks(source, source_rate, new_rate):
    """The bytes the exact way keeps of `source` (the joined samples and the terminator):
    of each chunk of 4096 bytes, the byte before each position stepped from 1 by the
    ratio of the rates, in floats."""
    step = f32(f32(source_rate) / f32(new_rate))
    kept = bytearray()
    for first in range(0, len(source), 4096):
        chunk = source[first:first + 4096]
        x = 1.0
        while x <= len(chunk):
            kept.append(chunk[int(x) - 1])
            x = f32(x + step)
    return bytes(kept)


# --- 1. round trips of a voice file through WAV and AIFF ------------------------------

parts = [tone8(1000), tone8(500, 23), tone8(600, 11), tone8(400, 13), tone8(700, 17)]
song = (header()
        + block(1, bytes([165, 0]) + parts[0])
        + block(4, struct.pack("<H", 7))
        + block(2, parts[1])
        + block(5, b"hello there\0")
        + block(6, struct.pack("<H", 2))
        + block(2, parts[2])
        + block(7, b"")
        + block(3, struct.pack("<HB", 300 - 1, 165))
        + block(1, bytes([165, 0]) + parts[3])
        + block(6, struct.pack("<H", ENDLESS))
        + block(2, parts[4])
        + block(7, b"")
        + b"\0")
open(path("song.voc"), "wb").write(song)
song_sound = b"".join(parts)
song_samples = b"".join(parts[:3]) + b"\x80" * 300 + b"".join(parts[3:])
song_markers = [(7, 1000)]
song_texts = [("hello there", 1500)]
song_repeats = [(2, 1500, 2100), (ENDLESS, 2800, 3500)]
# As cue points and loops: the play count is the repeat count and once more.
song_cues = [(1000, "marker 7"), (1500, "text: hello there")]
song_loops = [(1500, 2100, 3), (2800, 3500, 0)]
song_rate = 10989  # the time constant 165 to the hertz

source = read_voice("song.voc")
if (bytes(source["samples"]) != song_samples or source["markers"] != song_markers
        or source["texts"] != song_texts or source["repeats"] != song_repeats):
    fail("song.voc: the fixture is not read back as written")

for ending, bits in (("wav", 8), ("aiff", 8), ("wav", 16), ("aiff", 16)):
    target = f"song{bits}.{ending}"
    if run(batch, f"--bits={bits}", path("song.voc"), path(target)).returncode != 0:
        continue
    held = read_target(target)
    expected = song_samples if bits == 8 else wide(song_samples)
    if ending == "wav":
        stored = list(held["data"]) if bits == 8 else [v for (v,) in struct.iter_unpack("<h", held["data"])]
    else:
        stored = ([(v + 128) % 256 for v in held["data"]] if bits == 8
                  else [v for (v,) in struct.iter_unpack(">h", held["data"])])
    if (round(held["rate"]) != song_rate or held["channels"] != 1 or held["bits"] != bits
            or stored != list(expected)):
        fail(f"{target}: {held['rate']} Hz, {held['channels']} channels, {held['bits']} bits, "
             f"{len(stored)} samples; expected {song_rate}, 1, {bits} and the {len(expected)} of the source")
    if held["cues"] != song_cues or held["loops"] != song_loops:
        fail(f"{target}: cue points {held['cues']}, loops {held['loops']}; "
             f"expected {song_cues} and {song_loops}")
    if ending == "aiff" and held["labels"] != ["loop x3", "loop end", "loop", "loop end"]:
        fail(f"{target}: the loops' markers are labelled {held['labels']}")
    if info_view(target) != (song_cues, song_loops):
        fail(f"{target}: voxthin-info reads {info_view(target)}")
    check_decoded(target, expected, song_rate, bits)

    back = f"song{bits}.{ending}.voc"
    if run(batch, path(target), path(back)).returncode != 0:
        continue
    voice = read_voice(back)
    if voice["tcs"] != {165} or voice["new_format"] or bytes(voice["samples"]) != song_samples:
        fail(f"{back}: time constants {voice['tcs']}, new-format blocks {voice['new_format']}, "
             f"{len(voice['samples'])} samples; expected 165 and the {len(song_samples)} of the source")
    if voice["silences"]:
        fail(f"{back}: silence blocks {voice['silences']}, where the source's silence came as samples")
    if (voice["markers"], voice["texts"], voice["repeats"]) != (song_markers, song_texts, song_repeats):
        fail(f"{back}: markers {voice['markers']}, texts {voice['texts']}, repeats {voice['repeats']}; "
             f"expected {song_markers}, {song_texts}, {song_repeats}")

# --- 2. WAV files with cue points and loops, into a voice file and back ---------------

def riff(name, rate, samples, cues, loops):
    """A WAV file of 8-bit mono samples, its cue points (frame, label or None) and loops
    (start, end, play count; the smpl chunk holds the last frame of each)."""
    def chunk(kind, body):
        return kind + struct.pack("<I", len(body)) + body + b"\0" * (len(body) & 1)
    body = b"WAVE" + chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8))
    if cues:
        body += chunk(b"cue ", struct.pack("<I", len(cues)) + b"".join(
            struct.pack("<II4sIII", n + 1, frame, b"data", 0, 0, frame) for n, (frame, _) in enumerate(cues)))
        labels = [(n + 1, label) for n, (_, label) in enumerate(cues) if label is not None]
        if labels:
            body += chunk(b"LIST", b"adtl" + b"".join(
                chunk(b"labl", struct.pack("<I", n) + label.encode() + b"\0") for n, label in labels))
    if loops:
        body += chunk(b"smpl", struct.pack("<9I", 0, 0, round(1e9 / rate), 60, 0, 0, 0, len(loops), 0)
                      + b"".join(struct.pack("<6I", n, 0, start, end - 1, 0, plays)
                                 for n, (start, end, plays) in enumerate(loops)))
    body += chunk(b"data", samples)
    open(path(name), "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)


# (name, rate, its time constant, frames, cue points, loops, markers, texts, repeats)
wav_table = [
    ("labelled", 10989, 165, 4000, [(500, "marker 3"), (1200, "text: a note")],
     [(1000, 2000, 4), (3000, 4000, 0)], [(3, 500)], [("a note", 1200)],
     [(3, 1000, 2000), (ENDLESS, 3000, 4000)]),
    ("one_marker", 8000, 131, 3000, [(700, "marker 12")], [(1500, 2500, 2)], [(12, 700)], [],
     [(1, 1500, 2500)]),
    ("unlabelled", 22222, 211, 5000, [(300, None), (2000, None)], [(4000, 5000, 1)],
     [(1, 300), (2, 2000)], [], [(0, 4000, 5000)]),
]
for name, rate, tc, frames, cues, loops, markers, texts, repeats in wav_table:
    samples = bytes(128 + (n * 7) % 90 - 45 for n in range(frames))
    riff(name + ".wav", rate, samples, cues, loops)
    if run(batch, path(name + ".wav"), path(name + ".voc")).returncode != 0:
        continue
    voice = read_voice(name + ".voc")
    if voice["tcs"] != {tc} or bytes(voice["samples"]) != samples:
        fail(f"{name}.voc: time constants {voice['tcs']}, {len(voice['samples'])} samples; "
             f"expected {tc} and the {frames} of the WAV")
    if (voice["markers"], voice["texts"], voice["repeats"]) != (markers, texts, repeats):
        fail(f"{name}.voc: markers {voice['markers']}, texts {voice['texts']}, repeats "
             f"{voice['repeats']}; expected {markers}, {texts}, {repeats}")
    if run(batch, path(name + ".voc"), path(name + ".back.wav")).returncode != 0:
        continue
    held = read_wav(name + ".back.wav")
    labelled = [(frame, label if label is not None else f"marker {n + 1}")
                for n, (frame, label) in enumerate(cues)]
    if held["rate"] != rate or held["data"] != samples or held["bits"] != 8:
        fail(f"{name}.back.wav: {held['rate']} Hz, {held['bits']} bits, {len(held['data'])} samples; "
             f"expected {rate}, 8 and the {frames} of the WAV")
    if held["cues"] != labelled or held["loops"] != loops:
        fail(f"{name}.back.wav: cue points {held['cues']}, loops {held['loops']}; "
             f"expected {labelled} and {loops}")
    # The LIST chunk holds its labl chunks and nothing after them.
    if held["lists"] != [0]:
        fail(f"{name}.back.wav: bytes after the labl chunks of the LIST chunks: {held['lists']}")
    done = run(info, "--json", path(name + ".back.wav"), check=False)
    if done.returncode != 0:
        fail(f"{name}.back.wav: voxthin-info cannot read it: {done.stdout.decode(errors='replace')}")
    elif info_view(name + ".back.wav") != (labelled, loops):
        fail(f"{name}.back.wav: voxthin-info reads {info_view(name + '.back.wav')}")
    check_decoded(name + ".back.wav", samples, rate, 8)

# --- 3. FLAC targets, stereo, and the type of each name ---------------------------------

for bits in (8, 16):
    target = f"song{bits}.flac"
    done = run(batch, f"--bits={bits}", path("song.voc"), path(target))
    if done.returncode != 0:
        continue
    check_decoded(target, song_samples if bits == 8 else wide(song_samples), song_rate, bits)
    tags = run("ffprobe", "-v", "error", "-show_entries", "format_tags=comment", "-of",
               "default=nw=1:nk=1", path(target)).stdout.decode().strip()
    if tags != "hello there":
        fail(f"{target}: the comment is {tags!r}, not the source's text")

run("sox", "-n", "-r", "10989", "-c", "2", "-b", "16", path("stereo.wav"), "synth", "0.3",
    "sine", "440", "sine", "1300", "vol", "0.5")
stereo = [v for (v,) in struct.iter_unpack("<h", read_wav("stereo.wav")["data"])]
# (target, options, bits the target holds, its samples)
stereo_table = [
    ("stereo.copy.wav", [], 16, stereo),
    ("stereo.copy.flac", [], 16, stereo),
    ("stereo.copy.aiff", [], 16, stereo),
    ("stereo.8.wav", ["--bits=8"], 8, narrow(stereo)),
    ("stereo.16.voc", ["--channels=2", "--bits=16"], 16, stereo),
]
for target, options, bits, expected in stereo_table:
    if run(batch, *options, path("stereo.wav"), path(target)).returncode != 0:
        continue
    check_decoded(target, expected, 10989, bits, channels=2)
    if target.endswith(".voc"):
        voice = read_voice(target)
        held = [v for (v,) in struct.iter_unpack("<h", bytes(voice["samples"]))]
        if voice["kinds"] != [9] or voice["new_format"] != [(10989, 16, 2, 4)] or held != expected:
            fail(f"{target}: blocks {voice['kinds']} of {voice['new_format']}, {len(held)} samples; "
                 f"expected one new-format block of 16-bit stereo sound at 10989, "
                 f"the source's {len(expected)}")

# The ending of the name, in any case, or -t, whatever the name.
magic = {"voc": b"Creative", "wav": b"RIFF", "aiff": b"FORM", "flac": b"fLaC"}
for target, options, kind in (("typed.WAV", [], "wav"), ("typed.Aif", [], "aiff"),
                              ("typed.aifc", [], "aiff"), ("typed.FLAC", [], "flac"),
                              ("typed.sound", [], "voc"), ("typed.dat", ["-t", "wav"], "wav"),
                              ("typed2.wav", ["--type=aiff"], "aiff"),
                              ("typed3.flac", ["-t", "voc"], "voc")):
    if run(batch, *options, path("song.voc"), path(target)).returncode != 0:
        continue
    start = open(path(target), "rb").read(8)
    if not start.startswith(magic[kind]):
        fail(f"{' '.join(options)} {target}: begins {start!r}, not as a {kind} file")

# --- 4. rates, and 5. the exact way's picks in each type ------------------------------

fast = header() + block(1, bytes([211, 0]) + tone8(4000)) + b"\0"
open(path("fast.voc"), "wb").write(fast)
fast_source = tone8(4000) + b"\0"  # the joined samples and the terminator
# (options, the target's time constant or None for a new-format block, the rate it plays at)
rate_table = [
    (["--rate-rule=exact", "-r", "22050"], None, 22050),
    (["--rate-rule=exact", "-r", "44100"], None, 44100),
    (["--rate-rule=nearest", "-r", "11025"], 165, tc_rate(165)),
    (["--time-constant=165"], 165, tc_rate(165)),
    (["-r", "11025"], 162, tc_rate(162)),
    (["--rate-rule=nearest", "-r", "44100"], 233, tc_rate(233)),
]
for row, (options, tc, plays) in enumerate(rate_table):
    what = " ".join(options)
    voc, wav = f"rate{row}.voc", f"rate{row}.wav"
    if (run(batch, *options, path("fast.voc"), path(voc)).returncode != 0
            or run(batch, *options, path("fast.voc"), path(wav)).returncode != 0):
        continue
    voice, held = read_voice(voc), read_wav(wav)
    expected = exact_picks(fast_source, tc_rate(211), plays)
    if tc is None and (voice["kinds"] != [9] or voice["new_format"] != [(plays, 8, 1, 0)]):
        fail(f"{what}: blocks {voice['kinds']} of {voice['new_format']}, not one new-format "
             f"block of 8-bit mono sound at {plays}")
    if tc is not None and (voice["tcs"] != {tc} or voice["new_format"]):
        fail(f"{what}: time constants {voice['tcs']}, new-format blocks {voice['new_format']}; expected {tc}")
    if bytes(voice["samples"]) != expected:
        fail(f"{what}: {len(voice['samples'])} samples, other than the {len(expected)} picked")
    if held["data"] != expected or held["rate"] != round(plays) or held["bits"] != 8:
        fail(f"{what}: the WAV holds {len(held['data'])} samples of {held['bits']} bits at "
             f"{held['rate']}, other than the {len(expected)} picked at {round(plays)}")
    check_decoded(voc, expected, plays, 8)
    check_decoded(wav, expected, round(plays), 8)

# The same conversion with markers, texts, repeats and silence, into each type.
if run(batch, "-r", "8000", path("song.voc"), path("song8000.voc")).returncode == 0:
    voice = read_voice("song8000.voc")
    picked = exact_picks(song_sound + b"\0", tc_rate(165), tc_rate(127))
    sound = bytearray(voice["samples"])
    for first, count in reversed(voice["silences"]):
        del sound[first:first + count]
    if voice["tcs"] != {127} or bytes(sound) != picked:
        fail(f"song8000.voc: time constants {voice['tcs']}, {len(sound)} samples of sound; "
             f"expected 127 and the {len(picked)} picked")
    # Silence of the same duration: 300 samples at 10989.011 Hz are 211.6 at 7751.938.
    if [count for _, count in voice["silences"]] != [round(300 * tc_rate(127) / tc_rate(165))]:
        fail(f"song8000.voc: silence {voice['silences']}")
    at_blocks = (sorted([(frame, f"marker {n}") for n, frame in voice["markers"]]
                        + [(frame, "text: " + text) for text, frame in voice["texts"]]),
                 [(start, end, 0 if count == ENDLESS else count + 1)
                  for count, start, end in voice["repeats"]])
    for target in ("song8000.wav", "song8000.aiff"):
        if run(batch, "-r", "8000", path("song.voc"), path(target)).returncode != 0:
            continue
        held = read_target(target)
        stored = held["data"] if target.endswith(".wav") else bytes((v + 128) % 256 for v in held["data"])
        if stored != bytes(voice["samples"]) or held["bits"] != 8 or held["rate"] != 7752:
            fail(f"{target}: {len(stored)} samples of {held['bits']} bits at {held['rate']}, other "
                 "than the samples and silence of song8000.voc at 7752")
        if (sorted(held["cues"]), held["loops"]) != at_blocks:
            fail(f"{target}: cue points {held['cues']} and loops {held['loops']}, where "
                 f"song8000.voc has {at_blocks}")
        check_decoded(target, bytes(voice["samples"]), 7752, 8)

# A WAV of 44100 Hz: kept as it is in a WAV; in a voice file under the exact rule.
run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path("cd.wav"), "synth", "0.05",
    "sine", "440", "vol", "0.5")
cd = [v for (v,) in struct.iter_unpack("<h", read_wav("cd.wav")["data"])]
for target, options, bits, expected in (("cd.copy.wav", [], 16, cd),
                                        ("cd.voc", ["--rate-rule=exact"], 8, narrow(cd))):
    if run(batch, *options, path("cd.wav"), path(target)).returncode == 0:
        check_decoded(target, expected, 44100, bits)

# --- 6. refusals ------------------------------------------------------------------------

open(path("plain.voc"), "wb").write(header() + block(1, bytes([165, 0]) + tone8(3200)) + b"\0")
# (options, source, target, status, what the first line says)
refusals = [
    (["--loop=1000-3201"], "plain.voc", "out.wav", 1, ["--loop=1000-3201", "3200 samples"]),
    (["--loop=0.1-0.5x2"], "plain.voc", "out.voc", 1, ["--loop=0.1-0.5x2", "3200 samples"]),
    (["--loop=100-2000", "--loop=1500-2500x2"], "plain.voc", "out.aiff", 1,
     ["--loop=1500-2500x2", "overlaps"]),
    (["--loop=500-1500x3"], "labelled.wav", "out.voc", 1, ["--loop=500-1500x3", "overlaps"]),
    (["--marker=3201"], "plain.voc", "out.wav", 1, ["--marker=3201", "3200 samples"]),
    (["--marker=0.5:4"], "plain.voc", "out.flac", 1, ["--marker=0.5:4", "3200 samples"]),
    (["-r", "44100"], "plain.voc", "out.wav", 2, ["44100", "--rate-rule"]),
    (["--rate-rule=below", "-r", "23001"], "plain.voc", "out.voc", 2, ["23001"]),
    (["--rate-rule=below", "-r", "3999"], "plain.voc", "out.voc", 2, ["3999"]),
    (["--rate-rule=nearest", "-r", "48001"], "plain.voc", "out.wav", 2, ["48001"]),
    (["--rate-rule=exact", "-r", "48001"], "plain.voc", "out.voc", 2, ["48001"]),
    (["--rate-rule=exact", "-r", "3999"], "plain.voc", "out.aiff", 2, ["3999"]),
    ([], "cd.wav", "out.voc", 1, ["44100", "--rate-rule"]),
]
for options, source_name, target, status, words in refusals:
    what = f"{' '.join(options)} {source_name} {target}"
    room = path("refused")
    os.mkdir(room)
    done = run(batch, *options, path(source_name), os.path.join(room, target), check=False)
    lines = said(done)
    # A usage error is one line and the line that points to --help.
    wanted_lines = 2 if status == 2 else 1
    if done.returncode != status or len(lines) != wanted_lines or done.stdout:
        fail(f"{what}: status {done.returncode}, {len(lines)} lines {lines}; expected {status} "
             f"and {wanted_lines}")
    elif not lines[0].startswith("voxthin-batch: ") or not all(w in lines[0] for w in words):
        fail(f"{what}: the line {lines[0]!r} does not name {words}")
    if os.listdir(room):
        fail(f"{what}: left {os.listdir(room)}")
    shutil.rmtree(room)

# --- 7. what a FLAC or AIFF target cannot hold ----------------------------------------

# (options, source, target, what the one warning line says, the samples it holds)
left_out = [
    (["--loop=100-2000x3"], "plain.voc", "loop.flac",
     "1 repeated part left out: a FLAC file holds no cue points or loops", tone8(3200)),
    ([], "song.voc", "song.flac",
     "1 marker and 2 repeated parts left out: a FLAC file holds no cue points or loops", song_samples),
    (["--loop=100-200", "--loop=300-400x2", "--loop=500-600x4"], "plain.voc", "loops.aiff",
     "1 repeated part left out: an AIFF file holds 2 loops and no more", tone8(3200)),
]
for options, source_name, target, warning, expected in left_out:
    done = run(batch, *options, path(source_name), path(target))
    if done.returncode != 0:
        continue
    lines = said(done)
    if len(lines) != 1 or not lines[0].endswith(f"{source_name}: warning: {warning}"):
        fail(f"{' '.join(options)} {target}: says {lines}, not one line '{warning}'")
    check_decoded(target, expected, song_rate, 8)
    if target.endswith(".aiff") and read_aiff(target)["loops"] != [(100, 200, 0), (300, 400, 2)]:
        fail(f"{target}: loops {read_aiff(target)['loops']}, not the first two given")

# --- 8. sources of other formats ------------------------------------------------------

run("sox", "-n", "-r", "10989", "-c", "1", "-b", "16", path("tone.wav"), "synth", "0.25",
    "sine", "440", "sine", "1300", "vol", "0.5")
# (source, how SoX writes it, bits SoX decodes it at, the most a sample may differ by)
others = [
    ("tone.ogg", [], 16, 1),  # Vorbis is decoded in floats: SoX and libsndfile round apart
    ("tone.au", ["-e", "signed", "-b", "8"], 8, 0),
    ("tone.caf", ["-e", "signed", "-b", "16"], 16, 0),
]
for name, writing, bits, slack in others:
    run("sox", path("tone.wav"), *writing, path(name))
    faults = []
    sox = decoded(faults, name, bits)
    for fault in faults:
        fail(fault)
    frames = int(run("soxi", "-s", path(name)).stdout or "-1")
    if len(sox) != frames:
        fail(f"{name}: SoX decodes {len(sox)} samples of its {frames}")
    as8 = sox if bits == 8 else narrow(sox)
    for target, expected, held_bits in ((name + ".voc", as8, 8), (name + ".wav", sox, bits)):
        if run(batch, path(name), path(target)).returncode != 0:
            continue
        if target.endswith(".voc"):
            voice = read_voice(target)
            held, form, wanted = list(voice["samples"]), voice["tcs"], {165}
        else:
            wav = read_wav(target)
            held = (list(wav["data"]) if wav["bits"] == 8
                    else [v for (v,) in struct.iter_unpack("<h", wav["data"])])
            form, wanted = (wav["rate"], wav["bits"]), (10989, held_bits)
        worst = max((abs(a - b) for a, b in zip(held, expected)), default=0)
        if len(held) != len(expected) or worst > slack or form != wanted:
            fail(f"{target}: {len(held)} samples of {form}, differing by up to {worst} from the "
                 f"{len(expected)} SoX decodes of {name}; expected {wanted}")

with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as readers:
    for faults in readers.map(lambda check: reader_faults(*check), pending):
        for fault in faults:
            fail(fault)

shutil.rmtree(work)
print(f"{len(pending)} targets read by SoX and FFmpeg, {len(failures)} failures "
      f"in {time.monotonic() - started:.1f} s")
sys.exit(1 if failures else 0)
