#!/usr/bin/env bash
# The manual pages render without a single warning, under groff with every
# warning on and under mandoc's checker, and name everything the programs'
# own help names, so that a page cannot fall behind its program.
#   ManPagesTest.sh DRASK DRASKTOOL DRASK_PAGE DRASKTOOL_PAGE [PAGE...]
# Every page given is held to both checkers; the further ones (the files'
# page) are read by no program's help.
set -u
drask=$1
drasktool=$2
draskPage=$3
drasktoolPage=$4
pages=("${@:3}")
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

for page in "${pages[@]}"; do
    warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff could not render $page"
    [[ -z $warnings ]] || fail "groff on $page: $warnings"
    warnings=$(mandoc -T lint "$page" 2>&1) || fail "mandoc -T lint on $page failed: $warnings"
    [[ -z $warnings ]] || fail "mandoc on $page: $warnings"
done

# The pages as a reader sees them, in long lines so that no word is broken.
declare -A rendered
for page in "$draskPage" "$drasktoolPage"; do
    rendered[$page]=$(groff -man -Tutf8 -rLL=400n -P-cbou "$page" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
done
mentions() {
    local page=$1 word=$2
    grep -qF -- "$word" <<<"${rendered[$page]}" || fail "$(basename "$page") does not mention $word"
}

# drask: every option of its usage, every file it names, and where the log is.
for word in $("$drask" --help | grep -oE -- '--?[a-z]+|[A-Za-z]+\.[a-z]{3}\b' | sort -u); do
    mentions "$draskPage" "$word"
done
for word in "EXIT STATUS" "Drask.log" "in the working directory" "INI configuration file NOT found: used 80 !"; do
    mentions "$draskPage" "$word"
done

# drasktool: every subcommand and every option its help lists.
subcommands=$("$drasktool" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[[ -n $subcommands ]] || fail "drasktool --help lists no subcommand"
for s in $subcommands; do
    mentions "$drasktoolPage" "$s"
    commands=("$s")
    [[ $s == config ]] && commands=("config get" "config set")
    for c in "${commands[@]}"; do
        mentions "$drasktoolPage" "$c"
        # shellcheck disable=SC2086
        for option in $("$drasktool" $c --help | sed "/^Exit status/,\$d" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
            mentions "$drasktoolPage" "$option"
        done
    done
done
mentions "$drasktoolPage" "--version"

if ((failed)); then exit 1; fi
echo "manual pages: no warnings, nothing missing"
