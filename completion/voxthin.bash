# bash completion for the voxthin programs: their options, the values of --rate, --quality
# and --output-dir, and the voice files (and, for voxthin-batch and voxthin-info, the sound
# files) they read.
# Installed once under each program's name in share/bash-completion/completions, where
# bash-completion loads it at the first Tab after that name; `source completion/voxthin.bash`
# loads it by hand. It needs bash-completion's functions.
#
# The options come from the program's own --help, so a new option or a new voxthin program
# needs nothing here: a program that this file is installed for gets its completion.

# Rates that other programs and old games use, within voxthin's 4000 to 23000.
_voxthin_rates='8000 11000 11025 16000 22000 22050'

_voxthin() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    -r | --rate)
        COMPREPLY=($(compgen -W "$_voxthin_rates" -- "$cur"))
        return
        ;;
    --quality)
        COMPREPLY=($(compgen -W 'exact high' -- "$cur"))
        return
        ;;
    -o | --output-dir)
        _filedir -d
        return
        ;;
    -j | --jobs | -t | --time-constant | -n | --samples)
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

    case ${1##*/} in
    voxthin-batch | voxthin-info)
        # They read these sound files too: --quality high converts them, voxthin-info shows them.
        _filedir 'voc|wav|aif|aiff|aifc|flac'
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
