#!/bin/sh
# Builds the Debian package with cpack and checks what it holds and declares: both
# programs in /usr/bin, both manual pages, the licence, the package's name, section
# and maintainer, and the shared libraries it depends on as dpkg-shlibdeps found them.
#
# Usage: package_test.sh CPACK_CONFIG WORK_DIR VERSION
config=$1
work=$2
version=$3
failed=0
rm -rf "$work"
mkdir -p "$work"
# cpack's install writes the build tree's install manifest, which a real install may
# need for its uninstall: it is put back as it was.
manifest=$(dirname "$config")/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/kept_manifest"
cpack --config "$config" -G DEB -B "$work" >"$work/cpack.log" 2>&1
cpack_status=$?
if [ -e "$work/kept_manifest" ]; then
    mv "$work/kept_manifest" "$manifest"
else
    rm -f "$manifest"
fi
if [ "$cpack_status" -ne 0 ]; then
    cat "$work/cpack.log"
    echo "cpack failed"
    exit 1
fi
deb=$(ls "$work"/voxthin_"$version"_*.deb 2>/dev/null)
if [ -z "$deb" ]; then
    ls "$work"
    echo "no voxthin_${version}_*.deb"
    exit 1
fi

info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb")
field() {  # the value of control field $1
    dpkg-deb --field "$deb" "$1"
}
expect_field() {  # field, pattern (grep -E, whole value)
    if ! field "$1" | grep -qxE "$2"; then
        echo "$1 is '$(field "$1")', expected $2"
        failed=1
    fi
}
expect_field Package voxthin
expect_field Version "$version"
expect_field Section sound
expect_field Maintainer 'The voxthin developers <[^ ]+@[^ ]+>'
# What dpkg-shlibdeps found: the C library and the C++ runtime at least, ncurses for
# the full-screen program, libsoxr for the filter, and libsndfile, which the programs load
# when a source needs it, each with a version.
for library in libc6 'libstdc\+\+6' 'libncursesw6|libtinfo6' libsndfile1 libsoxr0; do
    if ! field Depends | tr ',' '\n' | grep -qE "^ *($library) \(>= [0-9]"; then
        echo "Depends names no $library with a version: $(field Depends)"
        failed=1
    fi
done

for path in ./usr/bin/voxthin ./usr/bin/voxthin-batch ./usr/bin/voxthin-info \
    ./usr/share/man/man1/voxthin.1 ./usr/share/man/man1/voxthin-batch.1 \
    ./usr/share/man/man1/voxthin-info.1 ./usr/share/doc/voxthin/copyright; do
    if ! printf '%s\n' "$contents" | awk '{print $6}' | grep -qx -- "$path"; then
        echo "the package does not hold $path"
        failed=1
    fi
done
# The programs are executable for everyone and owned by root.
for program in voxthin voxthin-batch voxthin-info; do
    if ! printf '%s\n' "$contents" | grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$program\$"; then
        echo "/usr/bin/$program is not -rwxr-xr-x root/root"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    printf '%s\n%s\n' "$info" "$contents"
    exit 1
fi
rm -rf "$work"
echo passed
