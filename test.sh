#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: a release build in build/
# and a build under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
# Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/packages.sh"
"$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs="$(nproc)"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVOXTHIN_SANITIZE=ON \
    -DVOXTHIN_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== release build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" || status=1
echo "== sanitizer build"
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs" || status=1
# The fuzz targets, briefly, where clang and its fuzzer runtime are there to build them
# (tools/fuzz.sh SECONDS runs them longer).
if command -v clang++ >/dev/null 2>&1 && dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null |
    grep -q "install ok installed"; then
    echo "== fuzz targets"
    "$root/tools/fuzz.sh" 20 || status=1
fi
exit $status
