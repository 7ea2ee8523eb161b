#!/usr/bin/env python3
"""The readers table against the installed readers. For each file of reader_fixtures.py
(one a feature) and each reader that Debian packages (libsndfile, SoX, FFmpeg,
SDL2_mixer, SDL_sound, Allegro), where the table marks the row of that reader and feature
as checked: what voxthin-info --check predicts (refused, or the frames played, where it
stops, at which rate) is what the installed reader gives, loaded by its probe program
(sf_open and sf_readf; Mix_LoadWAV_RW and the chunk's length; Sound_DecodeAll;
al_load_sample) or decoded by its command (sox F -t raw; ffmpeg -i F -f s16le). Every
checked row of those readers must have a file here. And each file of old games' oddities
(reader_fixtures.OLD_GAMES) makes voxthin-info --check=all end with status 1, as some reader
does not play it whole.

And files as SoX and FFmpeg write them by default (reader_fixtures has none of them: the
installed writers make them here), each whole and with its last byte, the terminator, cut
off: for these, every installed reader's outcome is compared with the prediction, whether
its rows are checked or not.

Frames are compared within one: SoX and SDL2_mixer play a silence block one sample
short. SDL2_mixer gives its sound at the mixer's rate (44100 Hz), so its duration is
compared instead. Where the table says a reader loses its place or decodes another
coding, only that it plays something is checked.

Usage: installed_readers_test.py VOXTHIN_INFO READERS_TABLE PROBE_DIR [MISSING_PACKAGE...]
(exit 0 passed, 1 failed, 77 skipped: a probe could not be built for want of a package,
or SoX or FFmpeg is missing; the scripts install them all, and under CI a skip fails)
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

import reader_fixtures
from interop_support import fail, failures, require, work

info, table_dump, probe_dir = sys.argv[1:4]
missing = sys.argv[4:]
if missing:
    print("SKIP: the probes need these Debian packages: " + " ".join(missing))
    sys.exit(77)
require("sox", "ffmpeg")

PROBES = {"libsndfile": "sndfile", "sdl-mixer": "sdl_mixer", "sdl-sound": "sdl_sound",
          "allegro": "allegro"}
COMMANDS = {
    "sox": lambda name: ["sox", name, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-"],
    "ffmpeg": lambda name: ["ffmpeg", "-v", "error", "-i", name, "-f", "s16le", "-ac", "1", "-"],
}
READERS = list(PROBES) + list(COMMANDS)
MIXER_RATE = 44100  # probe_sdl_mixer.cpp opens the mixer at it


def installed_versions():
    def first_line(*command):
        done = subprocess.run(command, capture_output=True, text=True)
        return done.stdout.strip().splitlines()[0] if done.returncode == 0 and done.stdout else "?"
    return {
        "libsndfile": first_line("pkg-config", "--modversion", "sndfile"),
        "sdl-mixer": first_line("pkg-config", "--modversion", "SDL2_mixer"),
        "sdl-sound": first_line("dpkg-query", "-W", "-f=${Version}", "libsdl-sound1.2"),
        "allegro": first_line("pkg-config", "--modversion", "allegro_acodec-5"),
        "sox": first_line("sox", "--version").split()[-1].lstrip("v"),  # "sox: SoX v14.4.2"
        "ffmpeg": first_line("ffmpeg", "-version").split()[2],  # "ffmpeg version 5.1.9-0..."
    }


# --- the table and its predictions ---------------------------------------------------

lines = subprocess.run([table_dump], capture_output=True, text=True, check=True).stdout
entries = [json.loads(line) for line in lines.splitlines()]
checked_with = {e["reader"]: e["checked_with"] for e in entries if "feature" not in e}
rows = {(e["reader"], e["feature"]): e for e in entries if "feature" in e}
features = {feature for _, feature in rows}

paths = reader_fixtures.write_all(work)
names = list(reader_fixtures.FIXTURES)

# Half a second of a sine, as the writers write it by default: SoX one sound block (its
# 16-bit type 9 block with the length 8 bytes short), FFmpeg a sound block and type 2
# continuations of 1024 or 2048 bytes. Each also without its terminator ("-cut").
SINE = "sine=f=440:d=0.5:sample_rate="
WRITTEN = {
    "sox-8": (["sox", "-n", "-r", "11025", "-b", "8"], ["synth", "0.5", "sine", "440"],
              ["block type 1", "8-bit unsigned PCM"]),
    "sox-8-stereo": (["sox", "-n", "-r", "22050", "-b", "8", "-c", "2"],
                     ["synth", "0.5", "sine", "440"], ["block type 8", "stereo"]),
    "sox-16": (["sox", "-n", "-r", "22050", "-b", "16"], ["synth", "0.5", "sine", "440"],
               ["block type 9", "16-bit signed PCM", "a type 9 length 8 bytes short"]),
    "ffmpeg-8": (["ffmpeg", "-v", "error", "-f", "lavfi", "-i", SINE + "11025", "-c:a", "pcm_u8"],
                 [], ["block type 1", "block type 2", "8-bit unsigned PCM"]),
    "ffmpeg-8-stereo": (["ffmpeg", "-v", "error", "-f", "lavfi", "-i", SINE + "22050", "-ac", "2",
                         "-c:a", "pcm_u8"], [], ["block type 8", "block type 2", "stereo"]),
    "ffmpeg-16": (["ffmpeg", "-v", "error", "-f", "lavfi", "-i", SINE + "22050",
                   "-c:a", "pcm_s16le"], [],
                  ["block type 9", "block type 2", "16-bit signed PCM",
                   "a block after a type 9 block"]),
}
written_features = {}


def write_written(name):
    before, after, shown = WRITTEN[name]
    path = os.path.join(work, name + ".voc")
    done = subprocess.run(before + [path] + after, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{name}: {before[0]} could not write it: {done.stderr[-300:]}")
        return []
    with open(path, "rb") as whole, open(os.path.join(work, name + "-cut.voc"), "wb") as cut:
        cut.write(whole.read()[:-1])
    return [(name, shown), (name + "-cut", shown + ["no terminator"])]


with concurrent.futures.ThreadPoolExecutor(max_workers=len(WRITTEN)) as pool:
    for made in pool.map(write_written, WRITTEN):
        for name, shown in made:
            paths[name] = os.path.join(work, name + ".voc")
            written_features[name] = shown
written = list(written_features)
for name in names:
    for feature in reader_fixtures.features_of(name):
        if feature not in features:
            fail(f"{name}: {feature!r} is no feature of the table")

for name, shown in written_features.items():
    for feature in shown:
        if feature not in features:
            fail(f"{name}: {feature!r} is no feature of the table")

done = subprocess.run([info, "--json", "--check=" + ",".join(READERS)]
                      + [paths[n] for n in names + written],
                      capture_output=True, text=True)
if done.returncode not in (0, 1):
    fail(f"voxthin-info --check: status {done.returncode}: {done.stderr}")
documents = {os.path.basename(d["file"])[:-4]: d
             for d in map(json.loads, done.stdout.splitlines())}
predicted = {(name, v["reader"]): v for name, d in documents.items() for v in d["readers"]}


# --- what the installed readers give --------------------------------------------------

# A probe built with AddressSanitizer gets a null pointer for an allocation too large, as
# the C library gives it to the readers (SDL2_mixer and Allegro ask for nearly 2**64 bytes for a
# sound block of length 0), rather than ending there.
PROBE_ENV = dict(os.environ, ASAN_OPTIONS=":".join(
    filter(None, [os.environ.get("ASAN_OPTIONS"), "allocator_may_return_null=1"])))


def run_probe(reader):
    """{name: (kind, frames, rate)} of the probe's lines: kind is played, refused or crashed."""
    probe = os.path.join(probe_dir, "voxthin-probe-" + PROBES[reader])
    done = subprocess.run([probe] + [paths[n] for n in names + written], capture_output=True,
                          text=True,
                          env=PROBE_ENV)
    if done.returncode != 0:
        fail(f"{probe}: status {done.returncode}: {done.stderr[-500:]}")
    results = {}
    for line in done.stdout.splitlines():
        file, what = line.split("\t", 1)
        words = what.split()
        if words[0] == "frames":
            results[os.path.basename(file)[:-4]] = ("played", int(words[1]), float(words[3]))
        else:
            results[os.path.basename(file)[:-4]] = (words[0], 0, 0.0)
    return reader, results


def run_command(reader, name):
    done = subprocess.run(COMMANDS[reader](paths[name]), capture_output=True)
    frames = len(done.stdout) // 2
    # SoX ends with a failure where it stops at a change of rate, having written what
    # came before: sound written is sound played.
    kind = "played" if done.returncode == 0 or frames > 0 else "refused"
    return reader, name, (kind, frames, None)


given = {reader: {} for reader in READERS}
with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
    probes = [pool.submit(run_probe, reader) for reader in PROBES]
    commands = [pool.submit(run_command, reader, name) for reader in COMMANDS
                for name in names + written]
    for future in probes:
        reader, results = future.result()
        given[reader] = results
    for future in commands:
        reader, name, result = future.result()
        given[reader][name] = result


# --- the comparison --------------------------------------------------------------------

versions = installed_versions()
LENIENT = {"loses its place at", "decodes as another coding"}
covered = set()
compared = 0


def compare(name, reader, feature, after):
    """What `reader` gives for file `name` against the prediction; `feature` names the file,
    `after`: frames past the end of voxthin's walk that the reader plays too."""
    verdict = predicted[(name, reader)]
    kind, frames, rate = given[reader].get(name, ("missing", 0, 0.0))
    where = (f"{name} ({feature}), {reader} {versions[reader]} (the table: "
             f"{checked_with[reader]}): the table says \"{verdict['message']}\"")
    if verdict["refusal"] is not None:
        expected = {"crashed", "refused"} if verdict["refusal"]["action"] == "crashes at" \
            else {"refused"}
        if kind not in expected:
            fail(f"{where}, but it {kind} ({frames} frames)")
        return
    if kind != "played":
        fail(f"{where}, but it {kind}")
        return
    actions = {e["action"] for e in verdict["events"]}
    if verdict["stop"] is not None:
        actions.add(verdict["stop"]["action"])
    if actions & LENIENT:
        return
    first_rate = documents[name]["totals"]["rate"]
    if reader == "sdl-mixer":
        expected = verdict["duration"] + after / first_rate
        if abs(frames / MIXER_RATE - expected) > 1.0 / first_rate + 2.0 / MIXER_RATE:
            fail(f"{where}, but it plays {frames / MIXER_RATE:.5f} s, not {expected:.5f} s")
        return  # at the mixer's rate
    if abs(frames - verdict["frames"] - after) > 1:
        fail(f"{where}, but it plays {frames} frames, not {verdict['frames'] + after}")
    if rate:
        other = "plays at another rate" in actions
        if other == (abs(rate - first_rate) < 1.0):
            fail(f"{where}, but it plays at {rate} Hz (the file's rate is {first_rate} Hz)")


for name in names:
    shown = reader_fixtures.features_of(name)
    feature = shown[0]
    for reader in READERS:
        checked = [f for f in shown if rows[(reader, f)]["checked"]]
        if not checked:
            continue
        covered.update((reader, f) for f in checked)
        compared += 1
        # What follows the end of voxthin's walk plays too where the reader skips that block.
        after = reader_fixtures.AFTER_WALK.get(name, 0) \
            if rows[(reader, feature)]["action"] == "ignores" else 0
        compare(name, reader, feature, after)

# Files as the writers write them: every reader, checked rows or not.
for name in written:
    shown = written_features[name]
    for reader in READERS:
        covered.update((reader, f) for f in shown if rows[(reader, f)]["checked"])
        compared += 1
        compare(name, reader, "as " + name.split("-")[0] + " writes it", 0)

# A file that some reader does not play whole makes voxthin-info --check=all end with 1.
for name in reader_fixtures.OLD_GAMES:
    done = subprocess.run([info, "--json", "--check=all", paths[name]], capture_output=True,
                          text=True)
    verdicts = json.loads(done.stdout)["readers"] if done.stdout else []
    if all(v["plays_whole"] for v in verdicts) or done.returncode != 1:
        fail(f"{name}: voxthin-info --check=all: status {done.returncode}, readers playing it "
             f"whole: {[v['reader'] for v in verdicts if v['plays_whole']]}")

for (reader, feature), row in rows.items():
    if reader in READERS and row["checked"] and (reader, feature) not in covered:
        fail(f"{reader}, {feature}: the table marks the row checked, but no file here shows it")

print(f"{compared} outcomes of {len(READERS)} installed readers compared over "
      f"{len(names)} files of the table and {len(written)} as SoX and FFmpeg write them")
for reader in READERS:
    print(f"  {reader}: {versions[reader]}")
shutil.rmtree(work)
sys.exit(1 if failures else 0)
