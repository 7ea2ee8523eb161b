#!/usr/bin/env bash
# Builds the release tree and runs the conversion benchmark: bench/run.sh [--runs N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/packages.sh"
"$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" time python3
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target voxthin-batch voxthin-makevoc -j"$(nproc)" >/dev/null
exec python3 "$root/bench/conversion_bench.py" "$root/build" "$@"
