#!/usr/bin/env bash
# Installs the Debian packages that building voxthin needs, with apt-get and only those
# missing; with --tests also those of the test suite and the fuzz targets.
# Usage: tools/install-dependencies.sh [--tests]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/packages.sh"
packages=("${BUILD_PACKAGES[@]}")
if [ "${1:-}" = --tests ]; then
    packages+=("${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}")
elif [ $# -gt 0 ]; then
    echo "Usage: tools/install-dependencies.sh [--tests]" >&2
    exit 2
fi
exec "$root/tools/ensure-packages.sh" "${packages[@]}"
