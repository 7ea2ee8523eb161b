#!/usr/bin/env bash
# Draws docs/quality.svg: the spectrum of one source converted both ways, from the
# project's own output. The source: an 8-bit voice file at 22222 samples per second
# holding a 1 kHz and a 7 kHz tone of equal level, written by voxthin-tones; both
# targets at 11000 (10638.298 samples per second).
# Usage: tools/quality_picture.sh BUILD_DIR [OUT.svg]   (a configured tree, as ./run.sh
# leaves build/: the two programs are built in it first)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: tools/quality_picture.sh BUILD_DIR [OUT.svg]}"
out="${2:-$root/docs/quality.svg}"
cmake --build "$build" --target voxthin-batch voxthin-tones -j"$(nproc)" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/voxthin-tones" write voc8 22222 10 "$work/source.voc" 1000 7000
"$build/voxthin-batch" -r 11000 "$work/source.voc" "$work/exact.voc"
"$build/voxthin-batch" --quality high -r 11000 "$work/source.voc" "$work/high.voc"
"$build/voxthin-tones" svg "$out" \
    "1 kHz + 7 kHz at 22222 Hz to 11000 (10638 Hz): 7 kHz folds to 3638 Hz" \
    "--quality exact: nearest earlier sample=$work/exact.voc" \
    "--quality high: libsoxr, dithered=$work/high.voc"
echo "wrote $out"
