#!/usr/bin/env bash
# The batch converter as a command: exit statuses, --help, --version, messages.
# Usage: batch_cli_test.sh VOXTHIN_BATCH VOXTHIN_MAKEVOC
set -u
batch="$1"
makevoc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

expect_status() {  # expected, description, command...
    local expected="$1" description="$2"
    shift 2
    "$@" >"$work/stdout" 2>"$work/stderr"
    local status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $description: status $status, expected $expected"
        cat "$work/stderr"
        failures=$((failures + 1))
    fi
}

"$makevoc" --samples 9967 --ramp "$work/SONG.VOC" || exit 1
cp "$work/SONG.VOC" "$work/original"

expect_status 0 "--help" "$batch" --help
grep -q "^Usage: voxthin-batch \[--rate RATE\]" "$work/stdout" || { echo "FAIL: help text"; failures=$((failures + 1)); }
expect_status 0 "-h" "$batch" -h
grep -q "^Usage: voxthin-batch \[--rate RATE\]" "$work/stdout" || { echo "FAIL: -h is --help"; failures=$((failures + 1)); }
expect_status 0 "--version" "$batch" --version
grep -qE "^voxthin-batch [0-9]+\.[0-9]+" "$work/stdout" || { echo "FAIL: version"; failures=$((failures + 1)); }
grep -q "^Copyright (c) 2026 The voxthin developers$" "$work/stdout" || { echo "FAIL: copyright line"; failures=$((failures + 1)); }
grep -q "MIT License" "$work/stdout" || { echo "FAIL: licence named"; failures=$((failures + 1)); }

# A usage error is the problem in one line and where to look, nothing more.
hint="Try 'voxthin-batch --help' for more information."
expect_usage_error() {  # description, arguments...
    local description="$1"
    shift
    expect_status 2 "$description" "$batch" "$@"
    if [ "$(wc -l <"$work/stderr")" -ne 2 ] || ! grep -q "^voxthin-batch: " "$work/stderr" ||
        [ "$(tail -n 1 "$work/stderr")" != "$hint" ] || [ -s "$work/stdout" ]; then
        echo "FAIL: $description: not one line and the hint:"
        cat "$work/stderr"
        failures=$((failures + 1))
    fi
}
expect_usage_error "no arguments"
expect_usage_error "rate out of range" -r 3999 "$work/SONG.VOC" "$work/OUT.VOC"
expect_usage_error "unknown option" --frobnicate -r 8000 "$work/SONG.VOC" "$work/OUT.VOC"
expect_usage_error "ambiguous abbreviation" --no -r 8000 "$work/SONG.VOC" "$work/OUT.VOC"

expect_status 0 "one conversion" "$batch" -r 11000 "$work/SONG.VOC" "$work/OUT.VOC"
[ -s "$work/stderr" ] && { echo "FAIL: not quiet on success"; failures=$((failures + 1)); }
[ "$(stat -c %s "$work/OUT.VOC")" -eq $((32 + 4772 + 1)) ] || { echo "FAIL: target size"; failures=$((failures + 1)); }

# GNU forms of the same conversion give the same bytes; -v goes to standard output.
cp "$work/OUT.VOC" "$work/expected"
for form in "-vr11000" "-vr 11000" "--rat=11000 -v" "--verbose --rate 11000"; do
    # shellcheck disable=SC2086
    expect_status 0 "$form" "$batch" $form "$work/SONG.VOC" "$work/OUT.VOC"
    cmp -s "$work/OUT.VOC" "$work/expected" || { echo "FAIL: $form: other bytes"; failures=$((failures + 1)); }
    grep -q "SONG.VOC -> .*OUT.VOC: 22222.223 -> 10638.298 .* 9967 -> 4772 samples$" "$work/stdout" ||
        { echo "FAIL: $form: no -v line on stdout"; cat "$work/stdout"; failures=$((failures + 1)); }
    grep -q "^1 converted, 0 skipped, 0 failed in " "$work/stdout" || { echo "FAIL: $form: no summary"; failures=$((failures + 1)); }
    [ -s "$work/stderr" ] && { echo "FAIL: $form: stderr not empty"; failures=$((failures + 1)); }
done

# An output directory that is missing is one error before anything is touched.
expect_status 1 "a missing output directory" "$batch" -r 8000 -o "$work/missing" "$work/SONG.VOC" "$work/original"
[ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q "mkdir -p" "$work/stderr" ||
    { echo "FAIL: missing directory: not one line naming mkdir -p"; cat "$work/stderr"; failures=$((failures + 1)); }
[ -e "$work/missing" ] && { echo "FAIL: the missing directory was made"; failures=$((failures + 1)); }

expect_status 1 "a missing source" "$batch" -r 11000 "$work/MISSING.VOC" "$work/OUT2.VOC"
grep -q "MISSING.VOC" "$work/stderr" || { echo "FAIL: the refusal names the file"; failures=$((failures + 1)); }
[ -e "$work/OUT2.VOC" ] && { echo "FAIL: target of a failed conversion exists"; failures=$((failures + 1)); }

mkdir "$work/out"
cp "$work/SONG.VOC" "$work/-dash.voc"
expect_status 0 "a name beginning with - after --" "$batch" -r 8000 -o "$work/out" -- "$work/SONG.VOC" "$work/-dash.voc"
[ -s "$work/out/SONG.VOC" ] && [ -s "$work/out/-dash.voc" ] || { echo "FAIL: output dir targets"; failures=$((failures + 1)); }

# The size of the target that process $1 is writing in $work, 0 while there is none: the
# file it holds open there that is neither the source nor has a name yet.
target_in_progress() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        case "$(readlink "$fd" 2>/dev/null)" in
        "$work"/*"(deleted)" | "$work"/.vxt-*) stat -L -c %s "$fd" 2>/dev/null && return ;;
        esac
    done
    echo 0
}

# A signal during a long conversion (a sparse source of 1.9 GB) leaves no file behind and
# ends with 128 + the signal. The source's blocks are all of the largest length; the
# samples between their headers read as zeros.
"$makevoc" --samples 1000 "$work/LONG.VOC" || exit 1
python3 - "$work/LONG.VOC" <<'EOF' || exit 1
import sys
largest = 0xFFFFFF
with open(sys.argv[1], "r+b") as f:
    f.seek(26)
    f.write(bytes([1]) + largest.to_bytes(3, "little") + bytes([211, 0]))
    at = 26 + 4 + largest
    for _ in range(112):
        f.seek(at)
        f.write(bytes([2]) + largest.to_bytes(3, "little"))
        at += 4 + largest
    f.truncate(at + 1)  # its last byte, 0, is the terminator
EOF
for signal in INT TERM HUP; do
    "$batch" -r 11000 "$work/LONG.VOC" "$work/LONGOUT.VOC" 2>"$work/stderr" &
    pid=$!
    for _ in $(seq 200); do
        [ "$(target_in_progress "$pid")" -gt 1024 ] && break
        sleep 0.01
    done
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    expected=$((128 + $(kill -l "$signal")))
    [ "$status" -eq "$expected" ] || { echo "FAIL: SIG$signal: status $status, expected $expected"; failures=$((failures + 1)); }
    [ -z "$(find "$work" -maxdepth 1 -name '*LONGOUT*')" ] || { echo "FAIL: SIG$signal left a file"; failures=$((failures + 1)); }
done
rm -f "$work/LONG.VOC"

cmp -s "$work/SONG.VOC" "$work/original" || { echo "FAIL: the source changed"; failures=$((failures + 1)); }
leftovers="$(find "$work" -name '.vxt-*')"
[ -z "$leftovers" ] || { echo "FAIL: temporary files left: $leftovers"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all passed"
