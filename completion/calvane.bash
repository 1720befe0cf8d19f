# bash completion for calvane: its options, and directories for the source
# and target directory arguments (every word after "--" is one).

# The word being completed as the shell will read it: a leading quote that
# is still open is dropped, and so is the backslash before an escaped character.
_calvane_unquoted() {
    local word=$1
    case $word in
    \'*) word=${word#\'} ;;
    \"*) word=${word#\"} ;;
    *)
        local unquoted="" index
        for ((index = 0; index < ${#word}; index++)); do
            if [[ ${word:index:1} == \\ ]]; then index=$((index + 1)); fi
            unquoted+=${word:index:1}
        done
        word=$unquoted
        ;;
    esac
    printf '%s' "$word"
}

_calvane() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local options="-h --help -y --year -m --month -d --day --yes -c --copy -r --rename -v --verbose"
    local index after_options=false
    for ((index = 1; index < COMP_CWORD; index++)); do
        [[ ${COMP_WORDS[index]} == -- ]] && after_options=true && break
    done

    COMPREPLY=()
    if ! $after_options && [[ $current == -* ]]; then
        local option
        for option in $options; do
            [[ $option == "$current"* ]] && COMPREPLY+=("$option")
        done
        return
    fi
    # Directory names, quoted by the shell as file names are, a "/" after each.
    compopt -o filenames 2>/dev/null
    local directory
    while IFS= read -r directory; do
        COMPREPLY+=("$directory")
    done < <(compgen -d -- "$(_calvane_unquoted "$current")")
}

complete -F _calvane calvane
