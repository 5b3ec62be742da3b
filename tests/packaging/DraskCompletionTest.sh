#!/usr/bin/env bash
# The bash completion of drask, loaded into bash: each case is a command line
# typed up to the cursor and the words it must offer. Then every option that
# drask --help lists must be offered, so that the completion cannot fall
# behind the program.
#   DraskCompletionTest.sh COMPLETION_FILE DRASK
set -u
completion=$1
drask=$2
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# shellcheck source=/dev/null
source "$completion"
complete -p drask 2>/dev/null | grep -q -- '-F _drask' || fail "loading it does not register _drask for drask"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir game games "with space" 5
touch gen.hst

# The words offered for a command line (the cursor at its end), sorted, one
# line. The words are split as bash splits them, "=" a word of its own.
offered() {
    local line=$1
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _drask drask "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|' -
}

while IFS=';' read -r line expected; do
    got=$(offered "$line")
    [[ $got == "$expected" ]] || fail "'$line': expected '$expected', got '$got'"
done <<'CASES'
drask ga;game|games
drask wi;with space
drask --q;--quiet
drask --w;--wait
drask --d;--directory
drask --v;--version
drask --h;--help
drask -;--|--directory|--help|--quiet|--version|--wait|-C|-h|-q
drask -q ga;game|games
drask -C ;5|game|games|with space
drask -C ga;game|games
drask -qC ga;game|games
drask --directory ga;game|games
drask --dir ga;game|games
drask -C games ga;game|games
drask -C games --;--|--directory|--help|--quiet|--version|--wait
drask --wait ga;game|games
drask --wait 5 ga;game|games
drask --wait=5 ga;game|games
drask --directory=ga;game|games
drask --directory=games ga;game|games
drask --directory=games game ;
drask --wait=5 game ;
drask -- -;
drask -- ga;game|games
drask game ;
drask game --;
drask --wait 5 game ;
drask -C games game ;
CASES

# Every option drask --help lists: those its usage lines name and those its
# list of options begins a line with.
options=$("$drask" --help | grep -E -- '^(Usage: |       drask|  -)' | grep -oE -- '(^|[ ,[|])--?[a-zA-Z][a-z-]*' |
    grep -oE -- '--?[a-zA-Z][a-z-]*' | LC_ALL=C sort -u)
[[ -n $options ]] || fail "drask --help lists no option"
all=$(offered "drask -")
for option in $options; do
    [[ "|$all|" == *"|$option|"* ]] || fail "option $option of drask --help is not offered"
done

if ((failed)); then exit 1; fi
echo "completion: every case offered what it should"
