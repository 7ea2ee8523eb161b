#!/usr/bin/env bash
# Builds voxthin (with voxthin-batch, voxthin-info and the sample generator voxthin-makevoc)
# incrementally in build/ and runs voxthin with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/packages.sh"
"$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}"
# No options: the tree keeps those ./test.sh gives it (a fresh tree builds no tests).
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target voxthin voxthin-batch voxthin-info voxthin-makevoc -j"$(nproc)" >/dev/null
exec "$root/build/voxthin" "$@"
