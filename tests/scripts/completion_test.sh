#!/usr/bin/env bash
# The bash completion of the programs, driven as bash drives it at a Tab: bash-completion
# and completion/voxthin.bash sourced, COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD set
# as bash sets them for the line (a "=" is a word of its own), the function that
# `complete -p` names for the command called, COMPREPLY read. Among the files of a
# directory it offers voice files (and, for voxthin-batch, sound files) and directories;
# the values of --rate, --quality, --output-dir, --check and --picture; every long option
# of --help. Loaded by bash-completion's loader under the name of any voxthin program, it
# completes that one.
# Usage: completion_test.sh SOURCE_DIR PROGRAM_DIR WORK_DIR   (exit 0 passed, 1 failed, 77 skipped)
set -u
source_dir=$1
program_dir=$2
work=$3
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

if [ ! -r /usr/share/bash-completion/bash_completion ]; then
    echo "SKIP: bash-completion is missing (Debian package bash-completion)"
    exit 77
fi
if ! source /usr/share/bash-completion/bash_completion; then
    echo "FAIL: bash-completion's script cannot be sourced"
    exit 1
fi
source "$source_dir/completion/voxthin.bash"
PATH="$program_dir:$PATH"

# offered LINE: what a Tab at the end of LINE offers, one per line, sorted.
offered() {
    local line=$1 word
    local -a words
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    read -ra words <<<"$line"
    for word in "${words[@]}"; do
        if [[ $word == *=* ]]; then
            COMP_WORDS+=("${word%%=*}" "=")
            [ -z "${word#*=}" ] || COMP_WORDS+=("${word#*=}")
        else
            COMP_WORDS+=("$word")
        fi
    done
    [[ $line != *" " ]] || COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    if [ -z "$function" ]; then
        echo "(no completion for ${COMP_WORDS[0]})"
        return
    fi
    # compopt answers only inside a completion bash runs itself.
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect LINE OFFERED...: a Tab at the end of LINE offers exactly OFFERED.
expect() {
    local line=$1
    shift
    local got expected
    got=$(offered "$line")
    expected=$([ $# -eq 0 ] || printf '%s\n' "$@" | sort)
    [ "$got" = "$expected" ] || fail "'$line<Tab>' offers [$(echo $got)], expected [$(echo $expected)]"
}

mkdir -p "$work"
cd "$work" || exit 1
rm -rf files
mkdir files
cd files || exit 1
touch song.voc LOUD.VOC take.wav take.aiff take.aif take.aifc take.flac notes.txt song.mp3 old.svg
mkdir sounds

expect "voxthin-batch --q" --quality=
expect "voxthin-batch --quality=" exact high
expect "voxthin-batch --quality=h" high
expect "voxthin-batch --quality " exact high
expect "voxthin-batch -r 11000 --quality=" exact high
expect "voxthin-batch --rate=" 8000 11000 11025 16000 22000 22050 32000 44100 48000
expect "voxthin-batch -r 22" 22000 22050
expect "voxthin-batch -t " voc wav aiff flac
expect "voxthin-batch --type=w" wav
expect "voxthin-batch --rate-rule=" below nearest exact
expect "voxthin-batch --bits=" 8 16
expect "voxthin-batch --channels " 1 2
expect "voxthin-batch --compat=sdl" sdl-mixer sdl-sound
expect "voxthin-batch --compat " libsndfile sox ffmpeg sdl-mixer sdl-sound scummvm allegro
expect "voxthin-makevoc -t "
expect "voxthin -r " 8000 11000 11025 16000 22000 22050
expect "voxthin-batch -vr 11000 --output-dir=" sounds
expect "voxthin-batch -o " sounds
expect "voxthin-batch -j "
expect "voxthin-batch -r 11000 " song.voc LOUD.VOC take.wav take.aiff take.aif take.aifc take.flac song.mp3 sounds
expect "voxthin-batch -r 11000 t" take.wav take.aiff take.aif take.aifc take.flac
expect "voxthin " song.voc LOUD.VOC sounds
expect "voxthin song.voc " song.voc LOUD.VOC sounds
expect "voxthin -" --help --version
expect "voxthin-makevoc --s" --samples=
expect "voxthin-makevoc --ramp " song.voc LOUD.VOC sounds

# Every long option of voxthin-batch's --help, those that take a value with its "=".
all=$(offered "voxthin-batch --")
for option in $(voxthin-batch --help | grep -oE -- '--[a-z][a-z-]*(\[?=[A-Z]+)?' | sed 's/\[=.*//'); do
    printf '%s\n' "$all" | grep -qxe "${option%%=*}" -e "${option%%=*}=" ||
        fail "'voxthin-batch --<Tab>' does not offer $option: $(echo $all)"
    case "$option" in
    *=*) printf '%s\n' "$all" | grep -qxe "${option%%=*}=" || fail "$option is offered without its =" ;;
    esac
done

expect "voxthin-info --" --check= --help --json --picture= --verbose --version
expect "voxthin-info --check=" all allegro ffmpeg libsndfile scummvm sdl-mixer sdl-sound sox
expect "voxthin-info --check=sox,sdl" sox,sdl-mixer sox,sdl-sound
expect "voxthin-info --picture=" old.svg sounds
expect "voxthin-info --picture " old.svg sounds
expect "voxthin-info " song.voc LOUD.VOC take.wav take.aiff take.aif take.aifc take.flac song.mp3 sounds

# Installed under the name of a program that the file does not list, one added later,
# bash-completion's loader finds it for that name.
export BASH_COMPLETION_USER_DIR="$work/user"
mkdir -p "$BASH_COMPLETION_USER_DIR/completions"
cp "$source_dir/completion/voxthin.bash" "$BASH_COMPLETION_USER_DIR/completions/voxthin-later"
__load_completion voxthin-later
complete -p voxthin-later >/dev/null 2>&1 || fail "the loader gives voxthin-later no completion"
expect "voxthin-later " song.voc LOUD.VOC sounds

cd "$work" && rm -rf files user
[ "$failed" -eq 0 ] && echo passed
exit "$failed"
