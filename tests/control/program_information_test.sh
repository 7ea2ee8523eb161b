#!/bin/sh
# What the programs answer to --help and --version, as a new user types them first:
# on standard output, status 0, before any terminal is needed (standard input here is
# not one), and the sample generator's usage errors in one line.
#
# Usage: program_information_test.sh VOXTHIN VOXTHIN-MAKEVOC
voxthin=$1
makevoc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAIL: $1"
    sed 's/^/  | /' "$work/out" "$work/err"
    failed=1
}

# Runs a command with no terminal; its status lands in $status.
run() {
    "$@" </dev/null >"$work/out" 2>"$work/err"
    status=$?
}

run "$voxthin" --help
[ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "voxthin --help: status $status"
printf 'Usage: VOXTHIN [SourceFile.VOC ] [TargetFile.VOC]\n\n\n' | cmp -s - "$work/out" ||
    fail "voxthin --help is not the usage text of '?'"

run "$voxthin" SONG.VOC --version
[ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "voxthin --version: status $status"
head -n 1 "$work/out" | grep -qx 'voxthin [0-9][0-9.]*' || fail "voxthin --version: first line"
grep -qx 'Copyright (c) 2026 The voxthin developers' "$work/out" || fail "voxthin --version: copyright"
grep -q 'MIT License' "$work/out" || fail "voxthin --version: licence"

# A "?" still shows the usage, also next to --version.
run "$voxthin" --version '?'
grep -q '^Usage: VOXTHIN' "$work/out" || fail "voxthin --version ?: not the usage"

run "$makevoc" --help
[ "$status" -eq 0 ] && [ ! -s "$work/err" ] && grep -q '^Usage: voxthin-makevoc' "$work/out" ||
    fail "voxthin-makevoc --help: status $status"

hint="Try 'voxthin-makevoc --help' for more information."
for arguments in "--samples 2000000001 $work/X.VOC" "--samples 99999999999 $work/X.VOC" \
    "--time-constant 256 $work/X.VOC" "--frobnicate $work/X.VOC" "" "--samples"; do
    # shellcheck disable=SC2086
    run "$makevoc" $arguments
    if [ "$status" -ne 2 ] || [ "$(wc -l <"$work/err")" -ne 2 ] || [ -s "$work/out" ] ||
        [ "$(tail -n 1 "$work/err")" != "$hint" ] || [ -e "$work/X.VOC" ]; then
        fail "voxthin-makevoc $arguments: status $status, not one line and the hint"
    fi
done
run "$makevoc" --samples 2000000001 "$work/X.VOC"
grep -q 'at most 2000000000 samples' "$work/err" || fail "the limit is not named"

[ "$failed" -eq 0 ] && echo passed
exit $failed
