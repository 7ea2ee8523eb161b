#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those missing.
# A package counts as there when dpkg has it installed or when a program of its name is on
# the PATH (a python3 of pyenv, a cmake of pip).
# Usage: tools/ensure-packages.sh PACKAGE...
#        tools/ensure-packages.sh --missing PACKAGE...   (only names those missing)
set -euo pipefail

only_name=false
if [ "${1:-}" = --missing ]; then
    only_name=true
    shift
fi

missing=()
for package in "$@"; do
    if ! type -P "$package" >/dev/null &&
        ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if $only_name; then
    [ ${#missing[@]} -eq 0 ] || echo "${missing[*]}"
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
    exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq >&2 || true
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
