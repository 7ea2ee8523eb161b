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
grep -q "^Usage: voxthin-batch --rate RATE" "$work/stdout" || { echo "FAIL: help text"; failures=$((failures + 1)); }
expect_status 0 "--version" "$batch" --version
grep -qE "^voxthin-batch [0-9]+\.[0-9]+" "$work/stdout" || { echo "FAIL: version"; failures=$((failures + 1)); }

expect_status 2 "no arguments" "$batch"
grep -q "Usage:" "$work/stderr" || { echo "FAIL: usage on stderr"; failures=$((failures + 1)); }
expect_status 2 "rate out of range" "$batch" -r 3999 "$work/SONG.VOC" "$work/OUT.VOC"

expect_status 0 "one conversion" "$batch" -r 11000 "$work/SONG.VOC" "$work/OUT.VOC"
[ -s "$work/stderr" ] && { echo "FAIL: not quiet on success"; failures=$((failures + 1)); }
[ "$(stat -c %s "$work/OUT.VOC")" -eq $((32 + 4772 + 1)) ] || { echo "FAIL: target size"; failures=$((failures + 1)); }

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
# ends with 128 + the signal.
"$makevoc" --samples 1000 "$work/LONG.VOC" || exit 1
truncate -s 1900000000 "$work/LONG.VOC"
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
