#!/usr/bin/env bash
# What keeps ./test.sh from passing without its tests: each of its trees is configured
# with the tests on, whatever their caches hold; every ctest call of the scripts fails on
# a tree without tests; and a tree configured as a plain cmake or ./run.sh leaves it (tests
# off) does make ctest fail.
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
# The release tree, the tree under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded code's tree under ThreadSanitizer.
for tree in build build-asan build-tsan; do
    printf '%s\n' "$configures" | grep -q "configure \"\$root/$tree\" " ||
        fail "test.sh should configure $tree, it has: $configures"
done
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

[ "$failed" -eq 0 ] && echo passed
exit "$failed"
