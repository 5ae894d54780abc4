#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of every program, driven in a real bash as readline drives it: each file
# is sourced as bash-completion loads it, the function that `complete -p PROGRAM` names is
# called with COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT of a command line whose cursor is
# at its end, and COMPREPLY must hold exactly the expected words.
#
#   completion_test.sh COMPLETIONS_DIR
set -euo pipefail
completions=$(realpath "${1:?usage: completion_test.sh COMPLETIONS_DIR}")
work=$(mktemp -d /tmp/warden-completion-XXXXXX)
trap 'rm -rf "$work"' EXIT
touch "$work/WARDEN.CFG" "$work/other"

# Prints the completions of LINE (the words it holds, the last one the word being completed),
# sorted, one a line, as a fresh bash with nothing but the program's completion file finds them.
complete_line() { # PROGRAM LINE
    (cd "$work" && bash --norc --noprofile -c '
        set -u
        . "$1/$2"
        registered=$(complete -p "$2") || { echo "no completion registered for $2"; exit 1; }
        function=$(sed -n "s/.*-F \([^ ]*\) .*/\1/p" <<<"$registered")
        COMP_LINE=$3
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE != *" " ]] || COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        "$function" "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$completions" "$1" "$2")
}

# PROGRAM | LINE | EXPECTED (blank-separated, any order; empty: nothing is offered)
cases='
wdset|wdset |/1+ /1- /2+ /2- /3+ /3- /4+ /4- /5+ /5- /6+ /6- /EL+ /EL- /PC+ /PC- /ACT+ /ACT- /H /?
wdset|wdset /A|/ACT+ /ACT-
wdset|wdset /el|/EL+ /EL-
wdset|wdset /1+ /5|/5+ /5-
wdset|wdset /ACT+|/ACT+
wdset|wdset /X|
wdset-dos|wdset-dos --|--help --version
wdset-dos|wdset-dos /1+ /p|/PC+ /PC-
wdset-dos|wdset-dos --version |
wardsensor|wardsensor |start status stop --help --version
wardsensor|wardsensor st|start status stop
wardsensor|wardsensor start -|--word --config --foreground
wardsensor|wardsensor start --word FFFF |--foreground
wardsensor|wardsensor start --foreground --|--word --config
wardsensor|wardsensor start --config WARD|WARDEN.CFG
wardsensor|wardsensor start --word |
wardsensor|wardsensor status |
orratsr|orratsr |start alert status poke storm stop machine-folder --help --version
orratsr|orratsr sto|stop storm
orratsr|orratsr start --|--at --foreground
orratsr|orratsr start --foreground |--at
orratsr|orratsr start --at |
orratsr|orratsr storm |
orratsr|orratsr storm 5 --|--seed --gap --timeout
orratsr|orratsr storm 5 --seed 1 --gap 10 |--timeout
orratsr|orratsr alert |
wardmon|wardmon |request about alert --help --version
wardmon|wardmon a|about alert
wardmon|wardmon alert |
'

failures=0
while IFS='|' read -r program line expected; do
    [ -n "$program" ] || continue
    got=$(complete_line "$program" "$line" | paste -sd' ')
    want=$(tr ' ' '\n' <<<"$expected" | grep -v '^$' | sort | paste -sd' ' || true)
    if [ "$got" != "$want" ]; then
        echo "FAIL: \"$line\": offered \"$got\", expected \"$want\"" >&2
        failures=$((failures + 1))
    fi
done <<<"$cases"

[ "$failures" -eq 0 ] || exit 1
echo "completion checked"
