#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice, a release build in build/ and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, then the tests
# of the threaded code (batch, sound) under ThreadSanitizer in build-tsan/, then the fuzz
# targets briefly (tools/fuzz.sh). Each tree is configured with all of its options on every
# run, so whatever an earlier ./run.sh or cmake left in its cache changes nothing.
# Exits non-zero on any failure. The last lines name every test that failed and every one
# that was skipped, with its reason (tests that need root are skipped for an ordinary
# user); under CI=true a skip fails the run, as a compiler warning does. A package that
# cannot be installed stops the run before anything is built, as it stops ./run.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/packages.sh"
source "$root/tools/ci.sh"
jobs="$(nproc)"

status=0
failed=()  # what failed, one line each
not_run=() # what did not run, one line each
report() {
    if [ ${#failed[@]} -gt 0 ]; then
        echo
        echo "!!! FAILED:"
        printf '!!!   %s\n' "${failed[@]}"
    fi
    [ ${#not_run[@]} -eq 0 ] && return
    echo
    echo "!!! NOT EVERYTHING RAN:"
    printf '!!!   %s\n' "${not_run[@]}"
    if $under_ci; then
        echo "!!! (CI=true: this fails the run)"
    fi
}
trap report EXIT

packages=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}")
if ! "$root/tools/ensure-packages.sh" "${packages[@]}"; then
    not_run+=("everything: not installed: $("$root/tools/ensure-packages.sh" --missing "${packages[@]}")")
    exit 1
fi

# configure TREE OPTION...
configure() {
    local tree=$1
    shift
    cmake -S "$root" -B "$tree" -DVOXTHIN_WERROR="$werror" "$@" >/dev/null
}

# The trees carry no more debugging information than their reports use: none in the
# release tree (-O2, as the package builds), line tables where a sanitizer names the
# lines of a fault. Full debugging information makes the release tree's build take
# about 40 % longer.
configure "$root/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVOXTHIN_TESTS=ON -DVOXTHIN_SANITIZE=OFF -DVOXTHIN_TSAN=OFF -DVOXTHIN_FUZZ=OFF
cmake --build "$root/build" -j"$jobs"
configure "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
    -DVOXTHIN_TESTS=ON -DVOXTHIN_SANITIZE=ON -DVOXTHIN_TSAN=OFF -DVOXTHIN_FUZZ=OFF
cmake --build "$root/build-asan" -j"$jobs"
# Optimised, as ThreadSanitizer runs best; only what the threaded code's tests run.
configure "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DVOXTHIN_TESTS=ON \
    -DVOXTHIN_SANITIZE=OFF -DVOXTHIN_TSAN=ON -DVOXTHIN_FUZZ=OFF
cmake --build "$root/build-tsan" -j"$jobs" --target sound_tests batch_tests

# skip_reason TREE NAME: what a skipped test said about it, from the tree's test log (the
# line with "skip", or the one after GoogleTest's "Skipped"; a line with the test's name,
# which may hold "Skipped" itself, says nothing).
skip_reason() {
    awk -v name="$2" '
        /^[0-9]+\/[0-9]+ Test: / { t = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", t); mine = t == name; next }
        !mine { next }
        /^<end of output>$/ { exit }
        next_line { print; exit }
        tolower($0) ~ /skip/ && !/^"/ && !index($0, name) { if (/: Skipped$/) next_line = 1; else { print; exit } }
    ' "$1/Testing/Temporary/LastTest.log"
}

# run_suite NAME TREE: the tree's tests; a tree without tests fails. Two tests more than
# there are processors run at once: many of them wait much of their time (for a terminal
# in tmux, for a program they started, for the device to flush a target), and on two
# processors the release tree's tests then take about two thirds of the time.
run_suite() {
    local tree=$2 log="$2/Testing/Temporary/LastTestOutput.log" name
    echo "== $1"
    ctest --test-dir "$tree" --no-tests=error --output-on-failure -j"$((jobs + 2))" \
        --output-log "$log" || status=1
    local reason
    while read -r name; do
        reason=$(skip_reason "$tree" "$name")
        not_run+=("$1: $name skipped: ${reason#skipped: }")
    done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
    # ctest's closing list: "  12 - NAME (Failed)", "(Timeout)", "(SEGFAULT)", ...
    while read -r name; do
        failed+=("$1: $name")
    done < <(awk '/^The following tests FAILED:/ { list = 1; next }
                  list && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); print }' "$log")
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "release build" "$root/build"
run_suite "sanitizer build" "$root/build-asan"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_suite "thread sanitizer build" "$root/build-tsan"

echo "== fuzz targets"
if ! "$root/tools/fuzz.sh" 20; then
    status=1
    failed+=("the fuzz targets: see their lines above")
fi

if [ ${#not_run[@]} -gt 0 ] && $under_ci; then
    status=1
fi
exit $status
