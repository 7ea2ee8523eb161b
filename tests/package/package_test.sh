#!/usr/bin/env bash
# The Debian package as tools/package.sh makes it, in a fresh tree of its own, looked into
# with dpkg-deb, lintian and readelf:
# - lintian has nothing to say, at its most pedantic and with its informational tags;
# - Depends names, with a version, the package of every shared library that the programs
#   need (readelf's NEEDED, found where ldd finds them, and libsndfile and libsoxr, loaded
#   when a source or a filter needs them); cpack refuses a package whose dependencies were
#   not worked out;
# - each program in /usr/bin has its manual page gzipped as Debian wants it (best
#   compression, no time stamp) and its bash completion; the licence and changelog are there;
# - the programs are stripped and hardened: BIND_NOW, RELRO, PIE, the stack protector
#   and fortified (_chk) calls;
# - no other tree's install manifest changes, and in the package's own tree an install
#   undone with the user's guide's line (docs/guide.md) leaves nothing, whatever cpack ran
#   in between.
# Usage: package_test.sh SOURCE_DIR BINARY_DIR WORK_DIR VERSION
set -u
source_dir=$1
binary_dir=$2
work=$3
version=$4
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

rm -rf "$work"
mkdir -p "$work"

# The install manifests that must not change: this tree's and the source's build/.
manifest_state() {
    local manifest
    for manifest in "$binary_dir/install_manifest.txt" "$source_dir/build/install_manifest.txt"; do
        if [ -e "$manifest" ]; then
            echo "$manifest $(stat -c '%y %s' "$manifest") $(md5sum <"$manifest")"
        else
            echo "$manifest absent"
        fi
    done
}
manifests_before=$(manifest_state)

tree="$work/tree"
if ! "$source_dir/tools/package.sh" --build-dir "$tree" --out-dir "$work/out" >"$work/package.log" 2>&1; then
    cat "$work/package.log"
    echo "FAIL: tools/package.sh failed"
    exit 1
fi
debs=("$work"/out/voxthin_"$version"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    ls -l "$work/out"
    echo "FAIL: no single voxthin_${version}_*.deb in the output folder"
    exit 1
fi
deb=${debs[0]}

# Lintian's own standard error only says that it runs as root.
tags=$(lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic,experimental "$deb" 2>/dev/null)
lintian_status=$?
[ "$lintian_status" -eq 0 ] && [ -z "$tags" ] ||
    fail "lintian (status $lintian_status): $tags"

field() { # the value of control field $1
    dpkg-deb --field "$deb" "$1"
}
expect_field() { # field, pattern (grep -E, whole value)
    field "$1" | grep -qxE "$2" || fail "$1 is '$(field "$1")', expected $2"
}
expect_field Package voxthin
expect_field Version "$version"
expect_field Section sound
expect_field Maintainer 'The voxthin developers <[^ ]+@[^ ]+>'
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//')
[ -n "$depends" ] || fail "Depends is empty"
# libsndfile and libsoxr, which the programs load when a source or a filter needs them, no
# NEEDED entry shows.
for loaded in libsndfile1 libsoxr0; do
    printf '%s\n' "$depends" | grep -qE "^$loaded \\(>= [0-9]" ||
        fail "Depends names no $loaded with a version: $(field Depends)"
done

root="$work/root"
dpkg-deb --extract "$deb" "$root"
contents=$(dpkg-deb --contents "$deb")
holds() {
    printf '%s\n' "$contents" | awk '{print $6}' | grep -qx -- "./$1" || fail "the package does not hold /$1"
}
for path in usr/share/doc/voxthin/copyright usr/share/doc/voxthin/changelog.gz; do
    holds "$path"
done

# The package that holds a library's file, tried at the path ldd gives and at the same path
# with or without /usr (a merged /usr has both).
library_package() {
    local path
    for path in "$1" "/usr$1" "${1#/usr}"; do
        dpkg-query --search "$path" 2>/dev/null | sed -n '1s/^\([^:,]*\).*/\1/p' | grep . && return
    done
}

programs=$(cd "$root/usr/bin" && ls)
for program in voxthin voxthin-batch voxthin-info; do
    printf '%s\n' "$programs" | grep -qx "$program" || fail "/usr/bin/$program is missing"
done
for program in $programs; do
    binary="$root/usr/bin/$program"
    printf '%s\n' "$contents" | grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" ||
        fail "/usr/bin/$program is not -rwxr-xr-x root/root"
    holds "usr/share/bash-completion/completions/$program"
    holds "usr/share/man/man1/$program.1.gz"
    page="$root/usr/share/man/man1/$program.1.gz"
    if [ -f "$page" ]; then
        gzip -t "$page" 2>/dev/null || fail "$program.1.gz is not gzip"
        # Header bytes 4-7: the time stamp, 0 for none; byte 8: 2 for the best compression.
        header=$(od -An -tx1 -j4 -N5 "$page" | tr -d ' \n')
        [ "$header" = 0000000002 ] || fail "$program.1.gz: time stamp and flags $header, expected 0000000002"
    fi

    sections=$(readelf --section-headers --wide "$binary")
    for section in .symtab .comment .debug_info; do
        ! printf '%s\n' "$sections" | grep -qF " $section " || fail "$program is not stripped: it has $section"
    done
    dynamic=$(readelf --dynamic "$binary")
    printf '%s\n' "$dynamic" | grep -qE '\(FLAGS\) +.*BIND_NOW' || fail "$program: no BIND_NOW"
    printf '%s\n' "$dynamic" | grep -qE '\(FLAGS_1\) +.*PIE' || fail "$program: not PIE"
    readelf --file-header "$binary" | grep -qE 'Type: +DYN' || fail "$program: not position-independent"
    readelf --program-headers --wide "$binary" | grep -q GNU_RELRO || fail "$program: no RELRO"
    symbols=$(readelf --dyn-syms --wide "$binary")
    printf '%s\n' "$symbols" | grep -qE ' __[a-z_]+_chk(@|$)' || fail "$program: no fortified (_chk) calls"
    printf '%s\n' "$symbols" | grep -q ' __stack_chk_fail' || fail "$program: no stack protector"

    # Every library the program needs, found where ldd finds it: its package is in Depends.
    libraries=$(ldd "$binary")
    for soname in $(readelf --dynamic "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
        path=$(printf '%s\n' "$libraries" | awk -v soname="$soname" '$1 == soname && $2 == "=>" {print $3}')
        if [ -z "$path" ]; then
            fail "$program: ldd does not find $soname"
            continue
        fi
        package=$(library_package "$path")
        if [ -z "$package" ]; then
            fail "$program: no package holds $path"
        elif ! printf '%s\n' "$depends" | grep -qE "^$(printf '%s' "$package" | sed 's/[+.]/\\&/g') \\(>= [0-9]"; then
            fail "$program needs $soname ($path) of $package, which Depends does not name with a version: $(field Depends)"
        fi
    done
done

# An install as the guide's Install section does it, then, in the same tree, a package that
# cpack refuses because its dependencies were not worked out (its install into the
# package's staging directory runs all the same), then the guide's uninstall line: nothing of
# the install is left, and no package either.
prefix="$work/prefix"
cmake --install "$tree" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
rm -f "$tree"/voxthin_*.deb
if (cd "$tree" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF >"$work/no-depends.log" 2>&1); then
    fail "cpack made a package without dependencies"
fi
grep -q "declares no dependencies" "$work/no-depends.log" ||
    fail "cpack did not say why: $(cat "$work/no-depends.log")"
! ls "$tree"/voxthin_*.deb >/dev/null 2>&1 || fail "a package without dependencies was left"
grep -q "Install project" "$work/no-depends.log" || fail "cpack did not install into its staging directory"
xargs rm -f <"$tree/install_manifest.txt"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "the uninstall line left: $left"

manifests_after=$(manifest_state)
[ "$manifests_after" = "$manifests_before" ] ||
    fail "an install manifest changed: before: $manifests_before; after: $manifests_after"

if [ "$failed" -ne 0 ]; then
    dpkg-deb --info "$deb"
    printf '%s\n' "$contents"
    exit 1
fi
rm -rf "$work"
echo passed
