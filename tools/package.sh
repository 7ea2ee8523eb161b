#!/usr/bin/env bash
# Makes the Debian package in one command: installs what building and packaging need when
# it is missing, configures a release tree of its own (so that no other tree's cache or
# install manifest changes), builds it, makes the package with cpack, checks it with
# lintian, and leaves it in the output folder. Fails when the package's dependencies
# cannot be worked out, and on anything lintian says about the package.
# Usage: tools/package.sh [--build-dir DIR] [--out-dir DIR]
#        (defaults: build-package/ and dist/ in the source tree)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/packages.sh"
source "$root/tools/ci.sh"
build="$root/build-package"
out="$root/dist"
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build=$2 ;;
    --out-dir) out=$2 ;;
    *)
        echo "Usage: tools/package.sh [--build-dir DIR] [--out-dir DIR]" >&2
        exit 2
        ;;
    esac
    shift 2
done
"$root/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# Every option of the tree on every run, whatever its cache holds from before. -O2, as
# Debian optimises its packages, in place of CMake's -O3 for a release.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVOXTHIN_TESTS=OFF -DVOXTHIN_SANITIZE=OFF -DVOXTHIN_FUZZ=OFF -DVOXTHIN_WERROR="$werror" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/voxthin_*.deb
# cpack itself refuses a package without dependencies (cmake/CPackAfterPackage.cmake).
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
    cat "$build/cpack.log" >&2
    echo "tools/package.sh: cpack failed" >&2
    exit 1
}
debs=("$build"/voxthin_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "tools/package.sh: cpack made no single package: ${debs[*]}" >&2
    exit 1
}
mkdir -p "$out"
deb="$out/$(basename "${debs[0]}")"
mv "${debs[0]}" "$deb"

# Every tag counts, the pedantic and informational ones too. Lintian warns on its standard
# error when it runs as root, which says nothing about the package.
if ! tags=$(lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic,experimental "$deb" 2>/dev/null) || [ -n "$tags" ]; then
    printf '%s\n' "$tags" >&2
    echo "tools/package.sh: lintian does not accept $deb" >&2
    exit 1
fi
echo "$deb"
echo "  Depends: $(dpkg-deb --field "$deb" Depends)"
