#!/usr/bin/env python3
"""Both programs on the voice files that real writers make: SoX (8 and 16-bit, mono and
stereo), FFmpeg (pcm_u8 and pcm_s16le, a block per packet), packed sound, odd files and
old games' headers (version 1.00, another header text, a VTLK container) written here by
hand, and the project's own sample. voxthin runs in tmux at 80 x 25 as a
person types at it, voxthin-batch at the shell; each source gives the same bytes in both,
and where the exact way converts it, the bytes that the rules give, worked out here in
single precision from the file's own blocks (never from the programs):

- a single sound block (with or without its terminator, followed by bytes that are no
  block): every byte from offset 32 to the end of the file is a sample;
- well-formed blocks of 8-bit sound: their samples joined, and the terminator where the
  file has one.

The full-screen program shows the source's real rate, its size and, at the end, all of
it completed; what was odd about a source follows on the shell's screen once the program
has given it back, and a source that no way converts ends it with status 255 before any
target exists.

Usage: both_programs_e2e.py VOXTHIN MAKEVOC VOXTHIN_BATCH SCENARIO
       (exit 0 passed, 1 failed, 77 skipped)
"""

import os
import shutil
import struct
import subprocess
import sys

from tmux_pane import Skipped, check, require, run_test
from voxthin_e2e import (COMPLETED_ROW, FILE_SIZE_ROW, SAMPLE_RATE_ROW, Scene, exit_status,
                         expected_target, f32, finished, read_bytes, refuse_target, row, shown,
                         start, status_row, wait_for_form, watch_until_exit, write_bytes)

RATE = "11025"  # time constant 162, as 11000 gives it


def header(size=26, version=0x010A, text=b"Creative Voice File"):
    return (text + b"\x1a" + struct.pack("<HHH", size, version, (~version + 0x1234) & 0xFFFF)
            + b"\xee" * (size - 26))


def voice_file_start(source):
    """Where the voice file's header begins: after a VTLK container's 8 bytes of tag and
    size, as some games store their voice files."""
    return 8 if source[:4] == b"VTLK" else 0


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def tone8(count, period=37):
    return bytes(128 + (n * 200 // period) % 200 - 100 for n in range(count))


def joined_samples(source):
    """The samples of the sound blocks (types 1 and 2) of a voice file read as its blocks
    say, the terminator as a last sample where the file has one; and whether the file
    begins as a single-block file does, with its time constant."""
    start = voice_file_start(source)
    at = start + struct.unpack_from("<H", source, start + 20)[0]
    samples = bytearray()
    standard = (start == 0 and source.startswith(b"Creative Voice File") and at == 26
                and source[26] == 1 and source[31] == 0)
    tc = None
    while at < len(source):
        kind = source[at]
        if kind == 0:
            return bytes(samples) + b"\0", standard, tc
        length = int.from_bytes(source[at + 1:at + 4], "little")
        body = source[at + 4:at + 4 + length]
        if kind == 1:
            tc = tc if tc is not None else body[0]
            samples += body[2:]
        elif kind == 2:
            samples += body
        at += 4 + length
    return bytes(samples), standard, tc


def joined_target(source, rate):
    """The exact way's target of a source read as its blocks: the single-block file of the
    joined samples, converted as such."""
    samples, standard, tc = joined_samples(source)
    if standard:
        prefix = source[:32]
    else:
        prefix = header() + bytes([1, 2, 0, 0, tc, 0])
    return expected_target(prefix + samples, rate)


def shown_rate(source):
    """The whole number the "Sample Rate:" line shows: the first sound block's rate, from
    its time constant, the extended block before it or its own rate field, rounded down
    from single precision; a WAV file's from its format chunk."""
    if source[:4] == b"RIFF":
        return struct.unpack_from("<I", source, 24)[0]
    start = voice_file_start(source)
    at = start + struct.unpack_from("<H", source, start + 20)[0]
    extended = None
    while at < len(source):
        kind = source[at]
        body = source[at + 4:at + 4 + int.from_bytes(source[at + 1:at + 4], "little")]
        if kind == 8:
            wide, _, mode = struct.unpack_from("<HBB", body)
            extended = 256000000.0 / ((65536 - wide) * (mode + 1))
        elif kind == 1:
            return int(f32(extended if extended is not None else 1000000.0 / (256 - body[0])))
        elif kind == 9:
            return struct.unpack_from("<I", body)[0]
        at += 4 + len(body)
    raise AssertionError("no sound block")


def convert_on_screen(scene, source, rate_shown, size_shown):
    """voxthin SOURCE OUT.VOC at the shell, Enter twice, RATE and Enter: the exit status
    and the screens seen on the way."""
    pane = scene.pane
    start(scene, "voxthin %s OUT.VOC" % source)
    wait_for_form(scene, source, "OUT.VOC")
    pane.send("Enter", "Enter")
    pane.wait_for(lambda: row(pane.capture(), SAMPLE_RATE_ROW)
                  == status_row("Sample Rate:", rate_shown), "the source's rate %s" % rate_shown)
    pane.send(*(list(RATE) + ["Enter"]))
    screens = watch_until_exit(scene)
    completed = status_row("Completed:", size_shown)
    check(any(row(s, COMPLETED_ROW) == completed and row(s, FILE_SIZE_ROW)
              == status_row("File Size:", size_shown) for s in screens),
          "%s: the file's size was never shown completed; the last screen:\n%s"
          % (source, shown(next((s for s in reversed(screens) if not finished(s)), screens[-1]))))
    return exit_status(scene)


def real_writers(scene):
    """A source of each writer: the exact way's bytes as the rules give them where it
    converts it, the same bytes from both programs, and the same warning."""
    require("sox", "ffmpeg")
    batch = scene.batch

    def run(*args):
        subprocess.run(args, check=True, capture_output=True)

    run("sox", "-n", "-r", "11025", "-c", "1", "-b", "16", scene.beside("mono.wav"), "synth",
        "0.8", "sine", "440", "sine", "1300", "vol", "0.5")
    run("sox", "-n", "-r", "22050", "-c", "2", "-b", "16", scene.beside("stereo.wav"), "synth",
        "0.8", "sine", "440", "vol", "0.5")
    run("sox", scene.beside("mono.wav"), "-b", "8", scene.path("SOX8M.VOC"))
    run("sox", scene.beside("stereo.wav"), "-b", "8", scene.path("SOX8S.VOC"))
    run("sox", scene.beside("mono.wav"), "-b", "16", scene.path("SOX16M.VOC"))
    run("sox", scene.beside("stereo.wav"), "-b", "16", scene.path("SOX16S.VOC"))
    # A SoX file of one 16-bit sample, whose block states a length shorter than its settings.
    run("sox", "-n", "-r", "8000", "-c", "1", "-b", "16", scene.beside("tiny.wav"), "synth", "3s",
        "sine", "440")
    run("sox", scene.beside("tiny.wav"), "-t", "voc", "-b", "16", scene.path("SOXTINY.VOC"))
    shutil.copyfile(scene.beside("mono.wav"), scene.path("MONO.WAV"))
    for codec, name in (("pcm_u8", "FFU8.VOC"), ("pcm_s16le", "FFS16.VOC")):
        run("ffmpeg", "-v", "error", "-y", "-i", scene.beside("mono.wav"), "-c:a", codec,
            "-f", "voc", scene.path(name))
    subprocess.run([scene.makevoc, "--samples", "30000", scene.path("SONG.VOC")], check=True)
    song = read_bytes(scene.path("SONG.VOC"))
    # A single block without its terminator; with bytes that are no block after its
    # length's end (a length that wrapped); with bytes after its terminator.
    write_bytes(scene.path("OPEN.VOC"), song[:-1])
    runs_on = bytearray(song)
    runs_on[27:30] = (20002).to_bytes(3, "little")
    runs_on[32 + 20000] = 153
    write_bytes(scene.path("RUNSON.VOC"), bytes(runs_on))
    write_bytes(scene.path("AFTER.VOC"), song + b"\x07\x07\x07")
    # 4-bit ADPCM of a sound block, and 8-bit blocks after a header of 30 bytes.
    write_bytes(scene.path("ADPCM.VOC"),
                header() + block(1, bytes([165, 1]) + tone8(6000)) + b"\0")
    write_bytes(scene.path("WIDE30.VOC"),
                header(30) + block(1, bytes([165, 0]) + tone8(5000)) + block(2, tone8(3000))
                + b"\0")
    # Old games' headers: version 1.00 with its check word, another header text whose
    # header holds, and a VTLK container before the header.
    old = block(1, bytes([165, 0]) + tone8(5000)) + b"\0"
    write_bytes(scene.path("V100.VOC"), header(version=0x0100) + old)
    write_bytes(scene.path("XEEN.VOC"), header(text=b"BullShit Voice File") + old)
    contained = header() + old
    write_bytes(scene.path("VTLK.VOC"),
                b"VTLK" + struct.pack(">I", 8 + len(contained)) + contained)

    # (file, how the exact way reads it: "whole", "joined" or None for the filter, the
    # warning)
    table = [
        ("SONG.VOC", "whole", None),
        ("OPEN.VOC", "whole", "no terminator block: the file ends at offset %d" % (len(song) - 1)),
        ("RUNSON.VOC", "whole",
         "the sound block's length ends at offset 20032, where no block follows: the %d bytes "
         "from there to the end are converted as samples" % (len(song) - 20032)),
        ("AFTER.VOC", "whole",
         "3 bytes after the terminator at offset %d are converted as samples, as every byte "
         "after offset 32 of a single-block file is" % (len(song) - 1)),
        ("SOX8M.VOC", "whole", None),
        ("FFU8.VOC", "joined", None),
        ("WIDE30.VOC", "joined", None),
        ("V100.VOC", "whole", None),
        ("XEEN.VOC", "joined", None),
        ("VTLK.VOC", "joined", None),
        ("SOX8S.VOC", None, None),
        ("SOX16M.VOC", None, None),
        ("SOX16S.VOC", None, None),
        ("FFS16.VOC", None, None),
        ("ADPCM.VOC", None, None),
        ("SOXTINY.VOC", None, None),
        ("MONO.WAV", None, None),
    ]
    for name, exact, warning in table:
        source = read_bytes(scene.path(name))
        status = convert_on_screen(scene, name, shown_rate(source), len(source))
        check(status == 0, "%s: voxthin's status %d" % (name, status))
        screen_lines = [line.rstrip() for line in scene.pane.capture()]
        on_screen = read_bytes(scene.path("OUT.VOC"))
        done = subprocess.run([batch, "-r", RATE, scene.path(name), scene.beside("BATCH.VOC")],
                              capture_output=True, text=True)
        check(done.returncode == 0, "%s: voxthin-batch: %s" % (name, done.stderr))
        check(read_bytes(scene.beside("BATCH.VOC")) == on_screen,
              "%s: the two programs' targets differ" % name)
        if exact == "whole":
            check(on_screen == expected_target(source, RATE),
                  "%s: the target is not every byte after offset 32 converted" % name)
        elif exact == "joined":
            check(on_screen == joined_target(source, RATE),
                  "%s: the target is not the joined samples converted" % name)
        said = [line for line in screen_lines if line.startswith("voxthin: ")]
        if warning is None:
            check(done.stderr == "" and said == [],
                  "%s: a warning: %r, %r" % (name, done.stderr, said))
        else:
            check(done.stderr == "voxthin-batch: %s: warning: %s\n" % (scene.path(name), warning),
                  "%s: voxthin-batch says %r" % (name, done.stderr))
            # A line wider than the pane goes on in the rows below its first.
            check(said == [("voxthin: %s: warning: %s" % (name, warning))[:scene.columns]],
                  "%s: voxthin says %r" % (name, said))
        os.remove(scene.path("OUT.VOC"))


def refused(scene):
    """A source that no way converts ends the run with one line and status 255, before
    any target exists; an existing target stays as it was."""
    write_bytes(scene.path("NOTES.VOC"), b"Creative writing is no voice file\n" * 4)
    write_bytes(scene.path("OUT.VOC"), b"old")
    pane = scene.pane
    start(scene, "voxthin NOTES.VOC OUT.VOC")
    wait_for_form(scene, "NOTES.VOC", "OUT.VOC")
    pane.send("Enter", "Enter")
    status = exit_status(scene)
    check(status == 255, "status %d, expected 255" % status)
    lines = [line.rstrip() for line in pane.capture()]
    check(any(line.startswith("voxthin: NOTES.VOC: not a voice file, nor a sound file")
              for line in lines), "no line that says why:\n" + "\n".join(lines))
    check(read_bytes(scene.path("OUT.VOC")) == b"old", "the old target changed")
    check(sorted(os.listdir(scene.work)) == ["NOTES.VOC", "OUT.VOC"],
          "files: %s" % sorted(os.listdir(scene.work)))


class FatVolume:
    """A FAT image made here and mounted through fusefat at `mount_point`: a volume that
    takes a name in any case as one, as the volumes of DOS machines, emulator images and
    memory cards do."""

    def __init__(self, image, mount_point):
        self.image, self.mount_point = image, mount_point

    def __enter__(self):
        if os.geteuid() != 0:
            raise Skipped("the FAT volume is mounted through fusefat, which needs root here")
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            raise Skipped("/dev/fuse cannot be used here, so no FAT volume can be mounted")
        require("mkfs.vfat", "fusefat", "umount")
        with open(self.image, "wb") as image:
            image.truncate(16 << 20)
        subprocess.run(["mkfs.vfat", self.image], check=True, capture_output=True)
        os.mkdir(self.mount_point)
        mounted = subprocess.run(["fusefat", "-o", "rw+", self.image, self.mount_point],
                                 capture_output=True, text=True)
        if mounted.returncode != 0 or not os.path.ismount(self.mount_point):
            raise Skipped("fusefat cannot mount here: %s" % mounted.stderr.strip())
        return self

    def __exit__(self, *exc):
        subprocess.run(["umount", self.mount_point], capture_output=True)

    def path(self, name):
        return os.path.join(self.mount_point, name)


def case_insensitive(scene):
    """On a FAT volume the source named by another case is the source, and two sources
    whose names differ only in case would write one target: both programs refuse, before
    anything is converted, and every file stays as it was."""
    with FatVolume(scene.beside("fat.img"), scene.path("FAT")) as fat:
        source = scene.make_voc("SONG.VOC")
        write_bytes(fat.path("SONG.VOC"), source)
        os.mkdir(fat.path("OUT"))

        def files():
            return {name: read_bytes(fat.path(name)) for name in ("SONG.VOC", "OUT")
                    if os.path.isfile(fat.path(name))}, os.listdir(fat.path("OUT"))

        before = files()
        for arguments, target in ((["-r", "8000"], "song.voc"),
                                  (["--quality", "high", "-r", "8000"], "Song.Voc")):
            done = subprocess.run([scene.batch] + arguments + ["SONG.VOC", target],
                                  cwd=fat.mount_point, capture_output=True, text=True)
            check(done.returncode == 1 and done.stderr == "voxthin-batch: %s: is the source "
                  "itself; the source is never overwritten\n" % target,
                  "%s: status %d, %r" % (target, done.returncode, done.stderr))
            check(files() == before, "%s: the files changed" % target)

        # Two sources on a volume that tells them apart, for one output directory on FAT.
        os.mkdir(scene.path("two"))
        for name in ("song.voc", "SONG.VOC"):
            write_bytes(scene.path("two/" + name), source)
        done = subprocess.run([scene.batch, "-r", "8000", "-o", fat.path("OUT"), "two/song.voc",
                               "two/SONG.VOC"], cwd=scene.work, capture_output=True, text=True)
        check(done.returncode == 1 and done.stderr == "voxthin-batch: two/song.voc and "
              "two/SONG.VOC would both be written to %s; nothing is converted\n"
              % fat.path("OUT/song.voc"), "two sources: status %d, %r"
              % (done.returncode, done.stderr))
        check(files() == before, "two sources: the files changed")
        # The inspector's pictures by the same rule: two for one name in a FAT directory,
        # and a picture whose name is the source's in another case.
        info = os.path.join(os.path.dirname(scene.batch), "voxthin-info")
        done = subprocess.run([info, "--picture=" + fat.path("OUT"), "two/song.voc",
                               "two/SONG.VOC"], cwd=scene.work, capture_output=True, text=True)
        check(done.returncode == 2 and done.stdout == "" and "two/song.voc and two/SONG.VOC"
              in done.stderr, "two pictures: status %d, %r" % (done.returncode, done.stderr))
        done = subprocess.run([info, "--picture=song.voc", "SONG.VOC"], cwd=fat.mount_point,
                              capture_output=True, text=True)
        check(done.returncode == 2 and done.stderr.startswith(
              "voxthin-info: song.voc is the FILE SONG.VOC; a source is never written over\n"),
              "a picture over the source: status %d, %r" % (done.returncode, done.stderr))
        check(files() == before, "voxthin-info: the files changed")

        refuse_target(scene, "(cd FAT && voxthin SONG.VOC song.voc)", "SONG.VOC")
        check(files() == before, "voxthin: the files changed")


SCENARIOS = {"real-writers": real_writers, "refused": refused,
             "case-insensitive": case_insensitive}


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in SCENARIOS:
        print("usage: %s VOXTHIN MAKEVOC VOXTHIN_BATCH {%s}" % (sys.argv[0], ",".join(SCENARIOS)),
              file=sys.stderr)
        return 2
    voxthin, makevoc, batch = (os.path.abspath(path) for path in sys.argv[1:4])
    name = sys.argv[4]

    def body():
        with Scene((voxthin, makevoc), name) as scene:
            scene.batch = batch
            SCENARIOS[name](scene)

    return run_test(body)


if __name__ == "__main__":
    sys.exit(main())
