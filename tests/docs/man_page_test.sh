#!/bin/sh
# Renders a manual page as man shows it and fails on any warning of the formatter (also
# of groff with every warning on, where groff is there). Given the batch converter, also
# checks that the page names every long option of its usage text.
#
# Usage: man_page_test.sh PAGE [VOXTHIN-BATCH]   (exit 0 passed, 1 failed, 77 skipped)
page=$1
batch=$2
if ! command -v man >/dev/null 2>&1; then
    echo "skipped: man is missing (Debian package man-db)"
    exit 77
fi
LC_ALL=C.UTF-8
MANWIDTH=80
export LC_ALL MANWIDTH
failed=0

# Only the warnings are kept: standard error alone goes into the variable.
if ! warnings=$(man --warnings -l "$page" 2>&1 >/dev/null); then
    echo "man could not render $page"
    failed=1
fi
if [ -n "$warnings" ]; then
    printf 'man warns about %s:\n%s\n' "$page" "$warnings"
    failed=1
fi
if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        printf 'groff -ww warns about %s:\n%s\n' "$page" "$warnings"
        failed=1
    fi
fi

text=$(man -l "$page" 2>/dev/null)
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
    if ! printf '%s\n' "$text" | grep -q "^$heading\$"; then
        echo "$page has no section $heading"
        failed=1
    fi
done

if [ -n "$batch" ]; then
    options=$("$batch" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    if [ -z "$options" ]; then
        echo "$batch --help names no option"
        failed=1
    fi
    for option in $options; do
        # Hyphens render as ASCII hyphens in the C.UTF-8 locale of man.
        if ! printf '%s\n' "$text" | grep -q -e "$option"; then
            echo "$page does not name $option"
            failed=1
        fi
    done
fi

[ "$failed" -eq 0 ] && echo passed
exit $failed
