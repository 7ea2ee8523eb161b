"""What the interop tests share: the tools they need, their list of failures and scratch
directory, and voice files written by hand, byte for byte.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


# The Debian package of each reference reader (tools/packages.sh installs them).
TOOL_PACKAGES = {"sox": "sox", "soxi": "sox", "ffmpeg": "ffmpeg", "ffprobe": "ffmpeg"}


def require(*tools):
    """Ends the test as skipped (status 77) when one of `tools` is not installed."""
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is missing (Debian package {TOOL_PACKAGES.get(tool, tool)})")
            sys.exit(77)


work = tempfile.mkdtemp()
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def run(*args, check=True):
    done = subprocess.run(args, capture_output=True)
    if check and done.returncode != 0:
        fail(f"{' '.join(args)}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done


def path(name):
    return os.path.join(work, name)


# --- writing voice files by hand -----------------------------------------------------

def header(size=26, version=0x010A):
    return (b"Creative Voice File\x1a" + struct.pack("<HHH", size, version, (~version + 0x1234) & 0xFFFF)
            + b"\xee" * (size - 26))


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def tone8(count, period=37):
    return bytes(128 + (n * 200 // period) % 200 - 100 for n in range(count))
