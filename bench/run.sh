#!/usr/bin/env bash
# Builds the release tree and runs the conversion benchmark, then the exact way against
# a minimal safe copy (bench/safe_copy_bench.py), then every ratio of the exact way to its
# floor (bench/exact_floor_bench.py), then --quality high against one libsoxr instance,
# FFmpeg and SoX (bench/high_quality_floor_bench.py), then WAV, AIFF and FLAC targets
# against voice-file targets (bench/target_types_bench.py), then voxthin-info --check=all
# against voxthin-info alone (bench/readers_check_bench.py):
# bench/run.sh [--runs N] [--size-mb MB]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/packages.sh"
"$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" time python3 gcc sox ffmpeg
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target voxthin-batch voxthin-makevoc voxthin-info -j"$(nproc)" >/dev/null
python3 "$root/bench/conversion_bench.py" "$root/build" "$@"
runs=()
arguments=("$@")
for ((n = 0; n + 1 < ${#arguments[@]}; n++)); do
    if [ "${arguments[n]}" = --runs ]; then
        runs=(--runs "${arguments[n + 1]}")
    fi
done
python3 "$root/bench/safe_copy_bench.py" "$root/build" "${runs[@]}"
python3 "$root/bench/exact_floor_bench.py" "$root/build" "${runs[@]}"
python3 "$root/bench/high_quality_floor_bench.py" "$root/build" "${runs[@]}"
python3 "$root/bench/target_types_bench.py" "$root/build" "$@"
exec python3 "$root/bench/readers_check_bench.py" "$root/build" "${runs[@]}"
