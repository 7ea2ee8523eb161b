#!/usr/bin/env bash
# Standard input and output as SOURCE and TARGET ('-'): through a pipe, from a file on
# standard input and into one, both ways of converting give the bytes of the file-to-file
# conversion; what cannot work is refused in one line; nothing is left in the temporary
# directory.
# Usage: batch_pipe_test.sh VOXTHIN_BATCH VOXTHIN_MAKEVOC   (exit 0 passed, 1 failed, 77 skipped)
set -u
batch="$1"
makevoc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The files the program makes for standard input and output go here, to be looked at.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"

"$makevoc" --samples 9967 --ramp "$work/song.voc" >/dev/null || exit 1
# More than a few pieces of a megabyte, and a target of more than one sound block.
"$makevoc" --samples 8000000 --time-constant 150 "$work/long.voc" >/dev/null || exit 1
if ! command -v sox >/dev/null; then
    echo "SKIP: sox is missing (Debian package sox)"
    exit 77
fi
sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 0.5 sine 1000 sine 3000 || exit 1
# 4-bit ADPCM in a sound block and a continuation.
python3 - "$work/adpcm.voc" <<'EOF' || exit 1
import random, struct, sys
random.seed(7)
def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body
data = bytes(random.randrange(256) for _ in range(30000))
header = b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x010A, 0x1129)
with open(sys.argv[1], "wb") as out:
    out.write(header + block(1, bytes([165, 1]) + data[:20000]) + block(2, data[20000:]) + b"\0")
EOF

# source, rate, options: the same bytes whichever end is a stream.
check_streams() {
    local source="$1" rate="$2"
    shift 2
    local what="$(basename "$source") $* -r $rate"
    "$batch" "$@" -r "$rate" "$source" "$work/expected" 2>"$work/stderr" ||
        { fail "$what: file to file: $(cat "$work/stderr")"; return; }
    cat "$source" | "$batch" "$@" -r "$rate" - - >"$work/piped" 2>"$work/stderr" ||
        fail "$what: pipe to pipe: $(cat "$work/stderr")"
    cmp -s "$work/piped" "$work/expected" || fail "$what: pipe to pipe gives other bytes"
    "$batch" "$@" -r "$rate" - "$work/from-stdin" <"$source" 2>"$work/stderr" ||
        fail "$what: a file on standard input: $(cat "$work/stderr")"
    cmp -s "$work/from-stdin" "$work/expected" || fail "$what: from standard input, other bytes"
    "$batch" "$@" -r "$rate" "$source" - 2>"$work/stderr" | cat >"$work/to-stdout" ||
        fail "$what: to a pipe: $(cat "$work/stderr")"
    cmp -s "$work/to-stdout" "$work/expected" || fail "$what: to standard output, other bytes"
    "$batch" "$@" -r "$rate" "$source" - >"$work/into-file" 2>"$work/stderr" ||
        fail "$what: into a file on standard output: $(cat "$work/stderr")"
    cmp -s "$work/into-file" "$work/expected" || fail "$what: into a file, other bytes"
}
check_streams "$work/song.voc" 11000
check_streams "$work/song.voc" 8000 --quality high
check_streams "$work/long.voc" 23000
check_streams "$work/long.voc" 8000 --quality high
check_streams "$work/tone.wav" 22050
check_streams "$work/adpcm.voc" 8000
# The offset is measured in a reading of its own, which standard input allows too: it is
# taken into a file first.
check_streams "$work/tone.wav" 8000 --remove-dc --fade=20
check_streams "$work/song.voc" 11000 --remove-dc
[ "$(stat -c %s "$work/expected")" -gt 1000 ] || fail "the targets are too short to tell"

# With -v the target alone goes to standard output and the lines to standard error.
cat "$work/song.voc" | "$batch" -v -r 11000 - - >"$work/piped" 2>"$work/stderr" ||
    fail "-v: $(cat "$work/stderr")"
"$batch" -r 11000 "$work/song.voc" "$work/expected"
cmp -s "$work/piped" "$work/expected" || fail "-v: the target holds other bytes"
grep -q "^standard input -> standard output: 22222.223 -> 10638.298 .* 9967 -> 4772 samples$" \
    "$work/stderr" || fail "-v: no line on standard error: $(cat "$work/stderr")"
grep -q "^1 converted, 0 skipped, 0 failed in " "$work/stderr" || fail "-v: no summary"

# What cannot take '-' is a usage error of one line and the hint.
expect_usage_error() {  # description, arguments...
    local description="$1"
    shift
    "$batch" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
    local status=$?
    [ "$status" -eq 2 ] || fail "$description: status $status, expected 2"
    [ "$(wc -l <"$work/stderr")" -eq 2 ] && grep -q "^voxthin-batch: .*'-'" "$work/stderr" ||
        fail "$description: not one line and the hint: $(cat "$work/stderr")"
    [ -s "$work/stdout" ] && fail "$description: wrote to standard output"
}
mkdir "$work/out"
expect_usage_error "-o with - as a source" -r 8000 -o "$work/out" "$work/song.voc" -
expect_usage_error "-o -" -r 8000 -o - "$work/song.voc"
expect_usage_error "-j with - as the source" -r 8000 -j 2 - "$work/out.voc"
expect_usage_error "-j alone with - as the target" -r 8000 -j "$work/song.voc" -
[ -z "$(ls "$work/out")" ] || fail "a usage error wrote into the output directory"

# A source that is no voice file, and an empty one: one line that names standard input.
for input in "not a voice file" ""; do
    printf '%s' "$input" | "$batch" -r 8000 - - >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 1 ] || fail "'$input' on standard input: status $status, expected 1"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q "^voxthin-batch: standard input: " "$work/stderr" ||
        fail "'$input' on standard input: $(cat "$work/stderr")"
    [ -s "$work/stdout" ] && fail "'$input' on standard input: something on standard output"
done

# A terminal on standard output gets no voice file.
python3 - "$batch" "$work/song.voc" <<'EOF' || fail "standard output a terminal"
import os, pty, subprocess, sys
leader, follower = pty.openpty()
run = subprocess.run([sys.argv[1], "-r", "8000", sys.argv[2], "-"], stdout=follower,
                     stderr=subprocess.PIPE)
os.close(follower)
message = run.stderr.decode()
if run.returncode != 1 or message != "voxthin-batch: standard output: is a terminal; a voice file is not written to it\n":
    sys.exit(f"status {run.returncode}: {message}")
EOF

# Nor is one read from a terminal on standard input: the run says so at once, rather
# than wait for what a person might type, and makes no target.
python3 - "$batch" "$work/from-terminal.voc" <<'EOF' || fail "standard input a terminal"
import os, pty, subprocess, sys
leader, follower = pty.openpty()
try:
    run = subprocess.run([sys.argv[1], "-r", "8000", "-", sys.argv[2]], stdin=follower,
                         stderr=subprocess.PIPE, timeout=10)
except subprocess.TimeoutExpired:
    sys.exit("waited for the terminal")
os.close(follower)
message = run.stderr.decode()
if run.returncode != 1 or message != "voxthin-batch: standard input: is a terminal; a voice file is not read from it\n":
    sys.exit(f"status {run.returncode}: {message}")
if os.path.exists(sys.argv[2]):
    sys.exit("a target was made")
EOF

# A signal while standard input has not ended: 128 + the signal, and no target.
mkfifo "$work/input"
"$batch" -r 8000 - "$work/waiting.voc" <"$work/input" 2>"$work/stderr" &
pid=$!
exec 3>"$work/input"  # a writer that writes nothing
sleep 0.3
kill -s INT "$pid"
wait "$pid"
status=$?
exec 3>&-
[ "$status" -eq 130 ] || fail "SIGINT while reading standard input: status $status, expected 130"
[ -e "$work/waiting.voc" ] && fail "SIGINT while reading standard input left a target"

leftovers="$(ls -A "$TMPDIR")"
[ -z "$leftovers" ] || fail "files left in the temporary directory: $leftovers"
if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all passed"
