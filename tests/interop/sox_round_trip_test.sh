#!/usr/bin/env bash
# Targets of voxthin-batch as SoX, the reference reader, decodes them: every target
# holds exactly the samples the conversion kept, at the rate of its time constant, and
# SoX has nothing to say about it, long targets with continuation blocks included. The
# fixture sources themselves are decoded too, where SoX reads every block of theirs.
# Every target of --quality high, from voice files and from WAV, AIFF and FLAC files that
# SoX writes, is decoded by SoX and by FFmpeg to exactly the samples of its sound block.
# Usage: sox_round_trip_test.sh VOXTHIN_BATCH VOXTHIN_INTEROP_FIXTURES
set -u
batch="$1"
fixtures="$2"
if ! command -v sox >/dev/null || ! command -v soxi >/dev/null; then
    echo "SKIP: sox is missing (Debian package sox)"
    exit 77
fi
if ! command -v ffmpeg >/dev/null; then
    echo "SKIP: ffmpeg is missing (Debian package ffmpeg)"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fixtures" "$work" || { echo "FAIL: writing the fixtures"; exit 1; }
# Sources of other formats, as SoX writes them: 1 kHz, 0.4 s.
make_source() {
    sox -n "$@" synth 0.4 sine 1000 vol 0.5 2>"$work/sox.err" || {
        echo "FAIL: sox cannot write $*: $(cat "$work/sox.err")"
        exit 1
    }
}
make_source -r 44100 -c 2 -b 16 "$work/stereo16.wav"
make_source -r 11025 -c 1 -b 8 -e unsigned-integer "$work/mono8.wav"
make_source -r 48000 -c 1 -b 32 -e floating-point "$work/float.wav"
make_source -r 32000 -c 1 -b 16 "$work/tone.flac"
make_source -r 22050 -c 1 -b 16 "$work/tone.aiff"
make_source -r 22050 -c 2 -b 24 "$work/tone.aifc"
for source in stereo16.wav mono8.wav float.wav tone.flac tone.aiff tone.aifc; do
    echo "high $source 11000 $(( 252 - 1000000 / 11000 ))" >>"$work/checks"
done
failures=0
checked=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# decode FILE EXPECTED: SoX's samples of FILE are the bytes of EXPECTED.
decodes_to() {
    sox "$work/$1" -t raw -e unsigned-integer -b 8 -c 1 - 2>"$work/sox.err" |
        cmp -s - "$work/$2"
}

while read -r kind source rest; do
    case "$kind" in
    decode)
        decodes_to "$source" "$rest" || fail "SoX reads $source otherwise than it was written"
        ;;
    convert)
        read -r rate mode tc kept <<<"$rest"
        target="$source.$rate.$mode.target.voc"
        option=()
        [ "$mode" = join ] && option=(--join-blocks)
        if ! "$batch" -r "$rate" "${option[@]}" "$work/$source" "$work/$target" 2>"$work/batch.err"; then
            fail "voxthin-batch -r $rate ${option[*]} $source: $(cat "$work/batch.err")"
            continue
        fi
        size="$(stat -c %s "$work/$target")"
        if ! decodes_to "$target" "$kept"; then
            fail "$target ($size bytes): SoX decodes other samples than the conversion kept"
        elif [ -s "$work/sox.err" ]; then
            fail "$target: SoX says: $(cat "$work/sox.err")"
        elif [ "$size" -gt 16777246 ]; then
            echo "$target: $size bytes, in continuation blocks, decoded whole"
        fi
        # SoX gives the rate 1,000,000 / (256 - tc) to six significant digits.
        expected_rate="$(awk -v tc="$tc" 'BEGIN { printf "%g", 1000000 / (256 - tc) }')"
        reported_rate="$(soxi -r "$work/$target" 2>&1)"
        [ "$reported_rate" = "$expected_rate" ] ||
            fail "$target: SoX reports the rate $reported_rate, the time constant $tc gives $expected_rate"
        rm -f "$work/$target"
        ;;
    high)
        read -r rate tc <<<"$rest"
        target="$source.$rate.high.target.voc"
        if ! "$batch" --quality high -r "$rate" "$work/$source" "$work/$target" 2>"$work/batch.err"; then
            fail "voxthin-batch --quality high -r $rate $source: $(cat "$work/batch.err")"
            continue
        fi
        # A target of one sound block: its samples lie between the 32-byte prefix and the
        # terminator. A longer one has a 4-byte header before each continuation block.
        size="$(stat -c %s "$work/$target")"
        if [ "$size" -le 16777246 ]; then
            head -c $((size - 1)) "$work/$target" | tail -c +33 >"$work/high.samples"
        else
            python3 - "$work/$target" "$work/high.samples" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
samples = bytearray(data[32:32 + 16777213])
at = 32 + 16777213
while data[at] == 2:
    length = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16
    samples += data[at + 4:at + 4 + length]
    at += 4 + length
assert data[at] == 0 and at == len(data) - 1, "no terminator after the last block"
open(sys.argv[2], "wb").write(samples)
PYTHON
            echo "$target: $size bytes, in continuation blocks"
        fi
        [ "$(stat -c %s "$work/high.samples")" -gt 0 ] || fail "$target holds no samples"
        if ! decodes_to "$target" high.samples; then
            fail "$target: SoX decodes other samples than the target holds"
        elif [ -s "$work/sox.err" ]; then
            fail "$target: SoX says: $(cat "$work/sox.err")"
        fi
        if ! ffmpeg -nostdin -loglevel error -i "$work/$target" -f u8 -c:a pcm_u8 -ac 1 - 2>"$work/ffmpeg.err" |
            cmp -s - "$work/high.samples"; then
            fail "$target: FFmpeg decodes other samples than the target holds: $(cat "$work/ffmpeg.err")"
        elif [ -s "$work/ffmpeg.err" ]; then
            fail "$target: FFmpeg says: $(cat "$work/ffmpeg.err")"
        fi
        expected_rate="$(awk -v tc="$tc" 'BEGIN { printf "%g", 1000000 / (256 - tc) }')"
        reported_rate="$(soxi -r "$work/$target" 2>&1)"
        [ "$reported_rate" = "$expected_rate" ] ||
            fail "$target: SoX reports the rate $reported_rate, the time constant $tc gives $expected_rate"
        rm -f "$work/$target"
        ;;
    *)
        fail "unknown check: $kind"
        ;;
    esac
    checked=$((checked + 1))
done <"$work/checks"

[ "$checked" -gt 0 ] || fail "no checks were made"
if [ "$failures" -ne 0 ]; then
    echo "$failures of $checked checks failed"
    exit 1
fi
echo "all $checked checks passed"
