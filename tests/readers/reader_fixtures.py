"""A voice file for each feature of the readers table (readers/voc_readers.h), written
byte for byte: each shows the one feature its name says, among blocks that every reader
reads (8-bit mono sound at 10000 Hz, 1000 frames a block).

FIXTURES maps a name to (features, bytes): the table's words for the features it shows
(a word, or a tuple of them), as voxthin-info --check --json names them. AFTER_WALK gives
the frames of sound that follow where voxthin's walk ends (a block type the format does not
define), which a reader that skips that block plays too.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interop"))
from interop_support import block, header, tone8  # noqa: E402

FRAMES = 1000  # of each sound block
TC = 156  # time constant of 10000 Hz
RATE = 10000
TERMINATOR = b"\x00"


def sound(count=FRAMES, tc=TC, pack=0, data=None):
    return block(1, bytes([tc, pack]) + (data if data is not None else tone8(count)))


def continuation(count=FRAMES):
    return block(2, tone8(count))


def silence(count, tc=TC):
    return block(3, struct.pack("<HB", count - 1, tc))


def marker(value=1):
    return block(4, struct.pack("<H", value))


def text(words=b"voxthin"):
    return block(5, words + b"\x00")


def repeat_start(count):
    return block(6, struct.pack("<H", count))


def repeat_end():
    return block(7, b"")


def extended(rate, channels):
    tc = round(65536 - 256000000 / (channels * rate))
    return block(8, struct.pack("<HBB", tc, 0, channels - 1))


def new_sound(rate=RATE, bits=8, channels=1, codec=0, data=None, frames=FRAMES):
    if data is None:
        width = max(bits, 8) // 8
        data = (tone8(frames * channels * width))
    return block(9, struct.pack("<IBBH", rate, bits, channels, codec) + b"\x00" * 4 + data)


def voc(*blocks, head=None):
    return (head if head is not None else header()) + b"".join(blocks) + TERMINATOR


def header_with(size=26, version=0x010A, check=None, words=b"Creative Voice File"):
    check = (~version + 0x1234) & 0xFFFF if check is None else check
    return (words + b"\x1a" + struct.pack("<HHH", size, version, check)
            + b"\x00" * (size - 26))


def vtlk(file):
    """A VTLK container of `file`: the tag and its 32-bit big-endian size, then the file."""
    return b"VTLK" + struct.pack(">I", 8 + len(file)) + file


def vctl(file, sync=b"\x00\x10\x00\x20"):
    """A VCTL block before `file`: the tag, a 32-bit big-endian size of the tag, the size
    and the lip-sync times, then those times."""
    return b"VCTL" + struct.pack(">I", 8 + len(sync)) + sync + file


def length_zero(count=FRAMES, tc=TC):
    """A sound block whose length field is 0: its data runs to the terminator, the last byte."""
    return bytes([1, 0, 0, 0, tc, 0]) + tone8(count)


def repeat_end_without_length():
    return bytes([7])


# ADPCM data: a reference byte, then codes; any codes decode, to as many samples as the
# packing gives (2, 3 or 4 to a byte).
ADPCM_BYTES = 500

FIXTURES = {
    "sound-data": (("block type 1", "8-bit unsigned PCM"), voc(sound())),
    "continuation": ("block type 2", voc(sound(), continuation())),
    "silence": ("block type 3", voc(sound(), silence(500), continuation())),
    "silence-first": ("block type 3", voc(silence(500), sound())),
    "marker": ("block type 4", voc(sound(), marker(), continuation())),
    "marker-first": ("block type 4", voc(marker(), sound())),
    "text": ("block type 5", voc(sound(), text(), continuation())),
    "text-first": ("block type 5", voc(text(), sound())),
    # Four sound blocks of 0.4 s with texts between them: every reader that passes over
    # texts plays all 1.6 s.
    "texts-between": ("block type 5",
                      voc(sound(4 * FRAMES), text(), sound(4 * FRAMES), text(),
                          sound(4 * FRAMES), text(), sound(4 * FRAMES))),
    "repeat": ("block type 6", voc(sound(), repeat_start(2), continuation(), repeat_end())),
    # Its end never comes: right before the terminator, libsndfile would play a repeat
    # end's 4 bytes as samples.
    "repeat-first": ("block type 6", voc(repeat_start(2), sound())),
    "repeat-end": ("block type 7",
                   voc(sound(), repeat_start(2), continuation(), repeat_end(), continuation())),
    "extended": ("block type 8", voc(extended(RATE, 1), sound())),
    "extended-later": ("block type 8", voc(sound(), extended(RATE, 1), sound())),
    "new-sound": ("block type 9", voc(new_sound())),
    "adpcm4": ("4-bit ADPCM", voc(sound(pack=1, data=tone8(1 + ADPCM_BYTES)))),
    "adpcm3": ("2.6-bit ADPCM", voc(sound(pack=2, data=tone8(1 + ADPCM_BYTES)))),
    "adpcm2": ("2-bit ADPCM", voc(sound(pack=3, data=tone8(1 + ADPCM_BYTES)))),
    "pcm16": ("16-bit signed PCM", voc(new_sound(bits=16, codec=4))),
    "alaw": ("A-law", voc(new_sound(codec=6))),
    "mulaw": ("mu-law", voc(new_sound(codec=7))),
    "adpcm16": ("16-bit sound as 4-bit ADPCM",
                voc(new_sound(bits=4, codec=0x200, data=tone8(ADPCM_BYTES)))),
    "bits-of-other-coding": ("bits that are not the codec's",
                             voc(new_sound(bits=16, codec=0))),
    "stereo": ("stereo", voc(new_sound(channels=2))),
    "extended-stereo": ("stereo", voc(extended(RATE, 2), sound(count=2 * FRAMES))),
    "many-channels": ("more than two channels", voc(new_sound(channels=4))),
    "several-sounds": ("more than one sound block", voc(sound(), sound())),
    "several-new-sounds": ("more than one sound block", voc(new_sound(), new_sound())),
    "rate-change": ("a change of rate", voc(sound(), sound(tc=206))),
    "unknown-block": ("a block type the format does not define",
                      voc(sound(), block(99, b"\x01\x02\x03\x04"), continuation())),
    "after-new-sound": ("a block after a type 9 block", voc(new_sound(), text())),
    "other-version": ("a version other than 1.00, 1.10 and 1.20",
                      voc(sound(), head=header_with(version=0x0101))),
    "other-header-size": ("a header size other than 26",
                          voc(sound(), head=header_with(size=28))),
    "check-word-wrong": ("a check word that does not match the version",
                         voc(sound(), head=header_with(check=0x1111))),
    # What old games' files hold.
    "vtlk-container": ("a VTLK container before the header", vtlk(voc(sound()))),
    "vctl-block": ("a VCTL block before the header", vctl(vtlk(voc(sound())))),
    "other-signature": ("a header text other than Creative's",
                        voc(sound(), head=header_with(words=b"BullShit Voice File"))),
    "version-100": ("version 1.00", voc(sound(), head=header_with(version=0x0100))),
    "length-zero": ("a sound block of length 0", voc(length_zero())),
    "repeat-end-without-length": ("block type 7 without its length",
                                  voc(sound(), repeat_start(2), continuation(),
                                      repeat_end_without_length(), continuation())),
    "unknown-pack-type": ("a pack type the format does not define", voc(sound(pack=4))),
    "unknown-codec": ("a codec the format does not define", voc(new_sound(codec=13))),
}


AFTER_WALK = {"unknown-block": FRAMES}

# The files of old games' oddities, each of which some reader does not play whole.
OLD_GAMES = ["vtlk-container", "vctl-block", "other-signature", "version-100", "length-zero",
             "repeat-end-without-length", "unknown-pack-type", "unknown-codec"]


def features_of(name):
    """The features a fixture shows, as a tuple."""
    features = FIXTURES[name][0]
    return features if isinstance(features, tuple) else (features,)


def write_all(directory):
    """Writes every fixture as NAME.voc in `directory`; returns the paths by name."""
    paths = {}
    for name, (_, data) in FIXTURES.items():
        paths[name] = os.path.join(directory, name + ".voc")
        with open(paths[name], "wb") as out:
            out.write(data)
    return paths
