#!/usr/bin/env bash
# Targets of voxthin-batch as SoX, the reference reader, decodes them: every target
# holds exactly the samples the conversion kept, at the rate of its time constant, and
# SoX has nothing to say about it, long targets with continuation blocks included. The
# fixture sources themselves are decoded too, where SoX reads every block of theirs.
# Usage: sox_round_trip_test.sh VOXTHIN_BATCH VOXTHIN_INTEROP_FIXTURES
set -u
batch="$1"
fixtures="$2"
if ! command -v sox >/dev/null || ! command -v soxi >/dev/null; then
    echo "SKIP: sox is not installed (Debian package sox)"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fixtures" "$work" || { echo "FAIL: writing the fixtures"; exit 1; }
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
