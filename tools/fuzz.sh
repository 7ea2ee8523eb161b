#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs each of them
# for a bounded time, side by side; exits non-zero when any of them finds a fault.
# Usage: tools/fuzz.sh [SECONDS_EACH]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
source "$root/tools/packages.sh"
source "$root/tools/ci.sh"
"$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

# Every option of the tree on every run, whatever its cache holds from before. -O1 with
# line tables, as libFuzzer's own examples build: a fault's report names its lines, and
# the tree builds in a fifth less time than at -O2 with full debugging information.
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DVOXTHIN_FUZZ=ON -DVOXTHIN_TESTS=OFF -DVOXTHIN_SANITIZE=OFF -DVOXTHIN_WERROR="$werror" >/dev/null
targets=()
for source in "$root"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >/dev/null

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    (cd "$build" && "./tests/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 "$corpus" >"$build/$target.log" 2>&1) &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${targets[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/${targets[$i]}.log" | grep -o '[0-9]*$') runs, no fault"
    else
        echo "fuzz ${targets[$i]}: FAULT (see $build/${targets[$i]}.log)"
        tail -40 "$build/${targets[$i]}.log"
        status=1
    fi
done
exit $status
