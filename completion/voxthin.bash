# bash completion for the voxthin programs: their options, the values of --rate, --quality,
# --compat, --output-dir, voxthin-info's --check and --picture, and the voice files (and,
# for voxthin-batch and voxthin-info, the sound files) they read.
# Installed once under each program's name in share/bash-completion/completions, where
# bash-completion loads it at the first Tab after that name; `source completion/voxthin.bash`
# loads it by hand. It needs bash-completion's functions.
#
# The options come from the program's own --help, so a new option or a new voxthin program
# needs nothing here: a program that this file is installed for gets its completion.

# Rates that other programs and old games use, within voxthin's 4000 to 23000, and those
# that voxthin-batch's --rate-rule nearest and exact take besides.
_voxthin_rates='8000 11000 11025 16000 22000 22050'
_voxthin_batch_rates='8000 11000 11025 16000 22000 22050 32000 44100 48000'

_voxthin() {
    local cur prev words cword split
    _init_completion -s || return

    local program=${1##*/}
    case $prev in
    -r | --rate)
        if [[ $program == voxthin-batch ]]; then
            COMPREPLY=($(compgen -W "$_voxthin_batch_rates" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$_voxthin_rates" -- "$cur"))
        fi
        return
        ;;
    -t | --type)
        if [[ $program == voxthin-batch ]]; then
            COMPREPLY=($(compgen -W 'voc wav aiff flac' -- "$cur"))
        fi
        return  # voxthin-makevoc's -t is a time constant: a number
        ;;
    --rate-rule)
        COMPREPLY=($(compgen -W 'below nearest exact' -- "$cur"))
        return
        ;;
    --bits)
        COMPREPLY=($(compgen -W '8 16' -- "$cur"))
        return
        ;;
    --channels)
        COMPREPLY=($(compgen -W '1 2' -- "$cur"))
        return
        ;;
    --quality)
        COMPREPLY=($(compgen -W 'exact high' -- "$cur"))
        return
        ;;
    --compat)
        # The readers, as the program's --help names them.
        COMPREPLY=($(compgen -W "$("$1" --help 2>/dev/null | sed -n 's/^READER: \(.*\)\.$/\1/p' | tr -d ,)" -- "$cur"))
        return
        ;;
    -o | --output-dir)
        _filedir -d
        return
        ;;
    --picture)
        # voxthin-info's picture: an SVG file, or a directory for several.
        _filedir svg
        return
        ;;
    --check)
        # The readers are named by the program's --help ("READER: a, b, ..., or all."); a
        # list goes on after its last comma.
        local readers done=
        readers=$("$1" --help 2>/dev/null | sed -n 's/^READER: //p' | sed 's/, or /, /; s/\.$//; s/,/ /g')
        [[ $cur == *,* ]] && done=${cur%,*},
        COMPREPLY=($(compgen -P "$done" -W "$readers" -- "${cur##*,}"))
        return
        ;;
    -j | --jobs | --time-constant | -n | --samples | --loop | --marker | --fade)
        # A number: nothing to offer.
        return
        ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        # voxthin's --help is its usage line, which lists no options: it takes these two.
        COMPREPLY=($(compgen -W '$(_parse_help "$1") --help --version' -- "$cur"))
        COMPREPLY=($(printf '%s\n' "${COMPREPLY[@]}" | sort -u))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $program in
    voxthin-batch | voxthin-info)
        # They read the sound files of libsndfile too, and the batch converter writes some.
        _filedir 'voc|wav|aif|aiff|aifc|flac|ogg|oga|opus|au|snd|caf|w64|rf64|mp3'
        ;;
    *)
        _filedir voc
        ;;
    esac
}

complete -F _voxthin voxthin voxthin-batch voxthin-info voxthin-makevoc
# Loaded by bash-completion under the name of another voxthin program: that one too.
case ${BASH_SOURCE[0]##*/} in
voxthin | voxthin-*) complete -F _voxthin "${BASH_SOURCE[0]##*/}" ;;
esac
