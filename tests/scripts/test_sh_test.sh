#!/usr/bin/env bash
# What keeps ./test.sh from passing without its tests: both of its trees are configured
# with the tests on, whatever their caches hold; every ctest call of the scripts fails on
# a tree without tests; and a tree configured as a plain cmake or ./run.sh leaves it (tests
# off) does make ctest fail. And what an ordinary user without sudo sees when packages are
# missing: ./test.sh and ./run.sh name them and stop before running cmake.
# Usage: test_sh_test.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The scripts' commands, each on one line (continuation lines joined), without comments.
commands() {
    sed -e ':joined' -e '/\\$/{N;s/\\\n//;b joined}' "$@" | grep -v '^[[:space:]]*#'
}

configures=$(commands "$source_dir/test.sh" | grep '^[[:space:]]*configure ')
[ "$(printf '%s\n' "$configures" | grep -c .)" -eq 2 ] ||
    fail "test.sh should configure two trees, it has: $configures"
while read -r line; do
    case "$line" in
    *-DVOXTHIN_TESTS=ON*) ;;
    *) fail "test.sh configures a tree without -DVOXTHIN_TESTS=ON: $line" ;;
    esac
done <<<"$configures"

calls=$(commands "$source_dir/test.sh" "$source_dir/run.sh" "$source_dir"/tools/*.sh \
    "$source_dir"/bench/*.sh "$source_dir/.ci/run" | grep -E '(^|[;&|(!])[[:space:]]*ctest([[:space:]]|$)')
[ -n "$calls" ] || fail "no ctest call found in the scripts"
while read -r line; do
    case "$line" in
    *--no-tests=error*) ;;
    *) fail "a ctest call without --no-tests=error: $line" ;;
    esac
done <<<"$calls"

tree="$work/tests-off"
rm -rf "$tree"
if ! cmake -S "$source_dir" -B "$tree" -DVOXTHIN_CCACHE=OFF >"$work/tests-off.log" 2>&1; then
    cat "$work/tests-off.log"
    fail "configuring a tree with the tests off"
elif ctest --test-dir "$tree" --no-tests=error >"$work/tests-off-ctest.log" 2>&1; then
    cat "$work/tests-off-ctest.log"
    fail "ctest --no-tests=error passes on a tree without tests"
fi
rm -rf "$tree"

# An ordinary user (id says 1000) without sudo, on a system where dpkg knows no package
# and no program but cmake and ctest is on the PATH: cmake and ctest only note that they
# were called.
fake="$work/no-packages"
rm -rf "$fake"
mkdir -p "$fake/bin"
for tool in bash dirname nproc grep sed awk cat tr; do
    ln -s "$(type -P "$tool")" "$fake/bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$fake/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$fake/bin/dpkg-query"
for tool in cmake ctest apt-get; do
    printf '#!/bin/sh\necho "$0 $*" >>"%s"\n' "$fake/called" >"$fake/bin/$tool"
done
chmod +x "$fake/bin"/*
for script in test.sh run.sh; do
    rm -f "$fake/called"
    PATH="$fake/bin" "$source_dir/$script" >"$fake/out" 2>&1
    script_status=$?
    [ "$script_status" -ne 0 ] || fail "$script without its packages ended with status 0"
    grep -q "These packages are missing: .*libgtest-dev\|These packages are missing: .*g++" \
        "$fake/out" || fail "$script did not name the missing packages: $(cat "$fake/out")"
    [ ! -e "$fake/called" ] ||
        fail "$script went on after the missing packages: $(cat "$fake/called")"
done
rm -rf "$fake"

[ "$failed" -eq 0 ] && echo passed
exit "$failed"
