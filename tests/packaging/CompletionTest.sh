#!/usr/bin/env bash
# The bash completion of drasktool, loaded into bash: each case is a command
# line typed up to the cursor and the words it must offer. Then every
# subcommand and option that drasktool's own help lists must be offered, so
# that the completion cannot fall behind the tool.
#   CompletionTest.sh COMPLETION_FILE DRASKTOOL
set -u
completion=$1
drasktool=$2
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# shellcheck source=/dev/null
source "$completion"
complete -p drasktool 2>/dev/null | grep -q -- '-F _drasktool' || fail "loading it does not register _drasktool for drasktool"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir game games "with space"
touch gen.hst game.ini

# The words offered for a command line (the cursor at its end), sorted, one line.
offered() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _drasktool drasktool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|' -
}

while IFS=';' read -r line expected; do
    got=$(offered "$line")
    [[ $got == "$expected" ]] || fail "'$line': expected '$expected', got '$got'"
done <<'CASES'
drasktool pre;preview
drasktool del;delete-message
drasktool la;last
drasktool fo;forget
drasktool u;undo
drasktool ch;check
drasktool check ga;game|games
drasktool check game --;--help|--json
drasktool last ga;game|games
drasktool forget game --;--help|--json
drasktool --v;--version
drasktool ships --a;--all
drasktool ships game --;--all|--help|--json
drasktool preview --i;--ini
drasktool messages game --p;--player
drasktool ships ga;game|games
drasktool hulls wi;with space
drasktool truehull game ;
drasktool messages game --player ;
drasktool preview game --ini game.;game.ini
drasktool config g;get
drasktool config --ini game.ini s;set
drasktool config get --j;--json
drasktool config set C;CrewRes
CASES

# What the tool's help lists: the first word of each line under "Subcommands:",
# and every long option of a subcommand but --help.
subcommands=$("$drasktool" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[[ -n $subcommands ]] || fail "drasktool --help lists no subcommand"
all=$(offered "drasktool ")
for s in $subcommands; do
    [[ "|$all|" == *"|$s|"* ]] || fail "subcommand $s is not offered"
    commands=("$s")
    [[ $s == config ]] && commands=("config get" "config set")
    for c in "${commands[@]}"; do
        # shellcheck disable=SC2086
        for option in $("$drasktool" $c --help | sed "/^Exit status/,\$d" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
            options=$(offered "drasktool $c GAMEDIR --")
            [[ "|$options|" == *"|$option|"* ]] || fail "option $option of '$c' is not offered"
        done
    done
done

if ((failed)); then exit 1; fi
echo "completion: every case offered what it should"
