#!/usr/bin/env bash
# The commands that README.md and docs/hosting.md show in their `sh` blocks,
# tried as a reader would try them, so that the documents cannot drift from
# the programs:
#   - a host's command (drask, drasktool, cd and the shell's own tools) is run
#     with the built programs in a scratch host folder that stands for
#     /srv/game-host, holding the demo game made by the game maker as
#     games/alpha; each document's blocks run in their order, on one folder,
#     and each command must end with 0. A `text` block right after an `sh`
#     block is the output of that block's last command: its lines must be
#     the output's, one for one, where a line "..." stands for any lines;
#   - a build or install command is not run but checked: the script, preset,
#     build folder, target or package file it names must exist or be the
#     project's own;
#   - every section a document points to is one of its headings;
#   - the README's sample report is the report a run sends on that game, the
#     guide's log that of a run without settings, and its line of
#     Drask.history has the fields of the line such a run adds.
# Every command that fails is named with its document and its output.
#   DocCommandsTest.sh SOURCE_DIR DRASK DRASKTOOL DEMO_HOST_DIR VERSION
set -u
src=$1
drask=$2
drasktool=$3
demo=$4
version=$5
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$drask" "$work/bin/drask"
ln -s "$drasktool" "$work/bin/drasktool"

newHost() {
    rm -rf "$work/game-host"
    mkdir -p "$work/game-host/games"
    cp -R "$demo/game" "$work/game-host/games/alpha"
    cp "$demo/Drask.ini" "$work/game-host/Drask.ini"
}

# The blocks of a document, one line each: "sh<TAB>LINE" for each command
# line of an sh block, "text<TAB>LINE" for each line of a text block that
# follows an sh block, "end" after each block.
blocks() {
    awk '
        /^```/ {
            if (inside) { print "end"; inside = 0; previous = kind; next }
            kind = substr($0, 4)
            if (kind == "sh" || (kind == "text" && previous == "sh" && blankOnly)) { inside = 1; next }
            previous = kind; next
        }
        inside { print kind "\t" $0; next }
        { if ($0 != "") { previous = ""; blankOnly = 0 } else blankOnly = 1 }
        /^$/ { blankOnly = 1 }
    ' "$1"
}

presetNames() { sed -n "/\"$1\"/,/^  \]/p" "$src/CMakePresets.json" | grep -o '"name": "[a-z0-9-]*"' | cut -d'"' -f4; }
isPreset() { presetNames "$1" | grep -qx "$2"; }

# A build or install command: what it names must be the project's own.
checkBuildCommand() {
    local doc=$1 line=$2 words
    read -ra words <<<"$line"
    [[ ${words[0]} == sudo ]] && words=("${words[@]:1}")
    case "${words[*]}" in
    "bash scripts/"*)
        [[ -f $src/${words[1]} ]] || fail "$doc: '$line': there is no ${words[1]}" ;;
    "cmake --workflow --preset "*)
        isPreset workflowPresets "${words[3]}" || fail "$doc: '$line': no workflow preset ${words[3]}" ;;
    "cmake --preset "*)
        isPreset configurePresets "${words[2]}" || fail "$doc: '$line': no configure preset ${words[2]}" ;;
    "cmake --build --preset "*)
        isPreset buildPresets "${words[3]}" || fail "$doc: '$line': no build preset ${words[3]}"
        if [[ ${words[4]:-} == --target ]]; then
            [[ ${words[5]} == package ]] || grep -rqE "add_(custom_target|executable)\(${words[5]}[ )]" \
                --include=CMakeLists.txt "$src" || fail "$doc: '$line': no target ${words[5]}"
        fi ;;
    "cmake --install "*)
        local folder=${words[2]#build-}
        isPreset configurePresets "$folder" || fail "$doc: '$line': ${words[2]} is no preset's build folder" ;;
    "apt install ./"*)
        [[ ${words[2]} =~ ^\./build-release/drask_${version//./\\.}-1_[a-z0-9]+\.deb$ ]] ||
            fail "$doc: '$line': the release preset makes build-release/drask_${version}-1_ARCH.deb" ;;
    *) fail "$doc: '$line': the test does not know how to try this command" ;;
    esac
}

# Whether output matches the lines a document shows ("..." for any lines).
matches() {
    local expected=$1 actual=$2
    awk -v expectedFile="$expected" '
        BEGIN { while ((getline line < expectedFile) > 0) want[++n] = line }
        { got[++m] = $0 }
        function match_from(i, j,   k) {
            if (i > n) return j > m
            if (want[i] == "...") { for (k = j; k <= m + 1; k++) if (match_from(i + 1, k)) return 1; return 0 }
            if (j > m || got[j] != want[i]) return 0
            return match_from(i + 1, j + 1)
        }
        END { exit match_from(1, 1) ? 0 : 1 }
    ' "$actual"
}

for doc in README.md docs/hosting.md; do
    newHost
    cwd=$work
    tried=0
    last=""
    : >"$work/expected"
    while IFS=$'\t' read -r kind line; do
        if [[ $kind == end ]]; then
            if [[ -s $work/expected ]]; then
                matches "$work/expected" "$work/out" ||
                    fail "$doc: the output of '$last' is not the one shown:"$'\n'"$(diff "$work/expected" "$work/out" | sed 's/^/  /')"
                : >"$work/expected"
            fi
            continue
        fi
        if [[ $kind == text ]]; then
            printf '%s\n' "$line" >>"$work/expected"
            continue
        fi
        line=$(sed -E 's/[[:space:]]+#[[:space:]].*$//; s/[[:space:]]+$//' <<<"$line")
        [[ -z $line || $line == \#* ]] && continue
        tried=$((tried + 1))
        case $line in
        "cd "*)
            target=${line#cd }
            target=${target//\/srv\/game-host/$work/game-host}
            [[ $target == /* ]] || target=$cwd/$target
            [[ -d $target ]] || fail "$doc: '$line': no such folder"
            cwd=$target ;;
        drask\ * | drasktool\ * | awk\ * | cat\ * | tail\ * | grep\ *)
            last=$line
            (cd "$cwd" && PATH=$work/bin:$PATH eval "$line") >"$work/out" 2>"$work/err"
            status=$?
            [[ $status == 0 ]] ||
                fail "$doc: '$line' ended with status $status:"$'\n'"$(cat "$work/err" "$work/out" | grep -v '^Debug: ' | sed 's/^/  /')" ;;
        *) checkBuildCommand "$doc" "$line" ;;
        esac
    done < <(blocks "$src/$doc")
    ((tried)) || fail "$doc shows no command in an sh block"
done

# Every `drask --help` or `drasktool ... --help` a document quotes ends with 0
# and shows the usage of what it names. Where the quote's paragraph says that
# the help names fields, every key of the JSON document that subcommand
# prints after a run on the demo game is named in its help.
paragraphs() { awk 'BEGIN { RS = "" } { gsub(/\n/, " "); print }' "$1"; }
for doc in README.md docs/hosting.md docs/file-formats.md; do
    while IFS= read -r paragraph; do
        while read -r quoted; do
            words=${quoted#\`}
            words=${words%\`}
            read -ra command <<<"${words% --help}"
            program=${command[0]}
            sub=("${command[@]:1}")
            [[ $program == drask ]] && binary=$drask || binary=$drasktool
            help=$("$binary" "${sub[@]}" --help 2>&1)
            status=$?
            [[ $status == 0 ]] || fail "$doc: '$words' ended with status $status"
            grep -qF "Usage: ${command[*]}" <<<"$help" ||
                fail "$doc: '$words' shows no usage of ${command[*]}:"$'\n'"$(sed 's/^/  /' <<<"$help")"
            [[ $paragraph == *field* && $program == drasktool ]] || continue
            newHost
            (cd "$work/game-host" && "$drask" games/alpha >/dev/null)
            json=$(cd "$work/game-host" && "$drasktool" "${sub[@]}" games/alpha --json 2>&1) ||
                fail "$doc: '${command[*]} games/alpha --json' after a run failed: $json"
            keys=$(grep -oE '"[A-Za-z]+":' <<<"$json" | sort -u)
            [[ -n $keys ]] || fail "$doc: '${command[*]} games/alpha --json' gives no fields"
            for key in $keys; do
                grep -qF "${key%:}" <<<"$help" || fail "$doc: '$words' does not name the field ${key%:} of its JSON document"
            done
        done < <(grep -oE '`drask(tool)? [a-z -]*--help`' <<<"$paragraph")
    done < <(paragraphs "$src/$doc")
done

# Every section a document points to (see "NAME") is one of its headings.
for doc in README.md docs/hosting.md; do
    while read -r name; do
        grep -qE "^#+ ${name}( |:|\$)" "$src/$doc" || fail "$doc points to a section \"$name\" that it does not have"
    done < <(grep -oE 'see "[^"]+"' "$src/$doc" | sed -E 's/^see "(.*)"$/\1/' | sort -u)
done

# The README's sample report: the lines of the report that a run on the demo
# game sends player 3, as drasktool messages shows them.
newHost
(cd "$work/game-host" && "$drask" games/alpha >/dev/null)
"$drasktool" messages "$work/game-host/games/alpha" --player 3 |
    sed -n '/^Message 1 for player 3/,/^$/p' | sed '1d; /^$/d; s/^    //; s/^ *$//' >"$work/sent"
awk '/^    -\(z0000\)/ { inside = 1 } inside && /^[^ ]/ { exit } inside { print }' "$src/README.md" |
    sed 's/^    //' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/shown"
[[ -s $work/shown ]] || fail "README.md shows no sample report"
cmp -s "$work/shown" "$work/sent" ||
    fail "README.md's sample report is not the report a run sends:"$'\n'"$(diff "$work/shown" "$work/sent" | cat -A | sed 's/^/  /')"

# The guide's log of a run without settings, and its line of Drask.history,
# against a run's: the log line for line, the history line field for field.
indented() {
    awk -v first="$2" 'index($0, "    " first) == 1 { inside = 1 } inside && !/^    / { exit } inside { print substr($0, 5) }' "$1"
}
newHost
rm "$work/game-host/Drask.ini"
(cd "$work/game-host" && "$drask" games/alpha >/dev/null)
indented "$src/docs/hosting.md" "Drask $version started..." >"$work/shown"
[[ -s $work/shown ]] || fail "docs/hosting.md shows no log"
cmp -s "$work/shown" "$work/game-host/Drask.log" ||
    fail "docs/hosting.md's log is not a run's:"$'\n'"$(diff "$work/shown" "$work/game-host/Drask.log" | sed 's/^/  /')"
shape() { sed -E 's/=[^ ]*/=/g; s/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z /TIME /' "$1"; }
indented "$src/docs/hosting.md" "20" | head -1 >"$work/shown"
[[ -s $work/shown ]] || fail "docs/hosting.md shows no line of Drask.history"
if [[ ! -f $work/game-host/Drask.history ]]; then
    fail "a run leaves no Drask.history to hold to the guide's line"
elif [[ $(shape "$work/shown") != "$(tail -n 1 "$work/game-host/Drask.history" | shape /dev/stdin)" ]]; then
    fail "docs/hosting.md's history line is not shaped as a run's: $(cat "$work/shown") against $(tail -n 1 "$work/game-host/Drask.history")"
fi

# The Windows README.txt lists every status of the guide's table of statuses.
guideStatuses=$(awk '/^## The statuses/ { inside = 1; next } inside && /^## / { exit }
                     inside && /^\| [0-9]+ \|/ { print $2 }' "$src/docs/hosting.md" | sort -n | tr '\n' ' ')
readmeStatuses=$(awk '/^Exit statuses/ { inside = 1; next } inside && /^  [0-9]+ / { print $1 }' \
    "$src/packaging/windows/README.txt" | sort -n | tr '\n' ' ')
[[ -n $guideStatuses && $guideStatuses == "$readmeStatuses" ]] ||
    fail "packaging/windows/README.txt lists the statuses $readmeStatuses where the guide's table has $guideStatuses"

# The guide's claims that no block shows. On a game whose mess.tmp is
# missing, preview prints the lines the guide shows for it after the status
# it foresees and exits 0, and check exits with that status.
newHost
rm "$work/game-host/games/alpha/mess.tmp"
preview=$(cd "$work/game-host" && "$drasktool" preview games/alpha 2>&1)
status=$?
[[ $status == 0 ]] || fail "drasktool preview foreseeing 74 ended with $status, where the guide says 0"
awk '/^On a game whose `mess.tmp` is missing/ { seen = 1 } seen && /^```text/ { inside = 1; next }
     inside && /^```/ { exit } inside { print "    " $0 }' "$src/docs/hosting.md" >"$work/shown"
[[ -s $work/shown ]] || fail "docs/hosting.md shows no lines for a game whose mess.tmp is missing"
sed -n '/^The next run would end with status 74, saying:$/,$p' <<<"$preview" | sed 1d >"$work/foreseen"
cmp -s "$work/shown" "$work/foreseen" ||
    fail "drasktool preview does not end with the guide's lines for status 74:"$'\n'"$(sed 's/^/  /' <<<"$preview" | tail -4)"
(cd "$work/game-host" && "$drasktool" check games/alpha >/dev/null 2>&1)
status=$?
[[ $status == 74 ]] || fail "drasktool check foreseeing 74 ended with $status"

# The journal of a run on the demo game is as long as the guide says.
newHost
(cd "$work/game-host" && "$drask" games/alpha >/dev/null)
shownLength=$(grep -oE '[0-9,]+ bytes on the demo game' "$src/docs/hosting.md" | head -1 | tr -d , | cut -d' ' -f1)
journalLength=$(wc -c <"$work/game-host/games/alpha/Drask.jnl")
[[ $shownLength == "$journalLength" ]] ||
    fail "docs/hosting.md gives the demo game's journal as ${shownLength:-no figure} bytes; a run writes $journalLength"

# The guide's other journal lengths are those of docs/file-formats.md, which
# its own test holds to whole runs.
for figure in "bytes when 250 requests are served by one donor each:bytes where 250 requests are served by one donor each" \
    "MB only when:MB where each of"; do
    inGuide=$(tr '\n' ' ' <"$src/docs/hosting.md" | grep -oE "[0-9][0-9,.]* ${figure%%:*}" | cut -d' ' -f1)
    inFormats=$(tr '\n' ' ' <"$src/docs/file-formats.md" | grep -oE "[0-9][0-9,.]* ${figure#*:}" | cut -d' ' -f1)
    [[ -n $inGuide && $inGuide == "$inFormats" ]] ||
        fail "docs/hosting.md gives '${inGuide:-nothing} ${figure%%:*}' where docs/file-formats.md gives ${inFormats:-nothing}"
done

# transfers= counts every donor a report names, one that gave 0 included:
# with a reserve above most donors' crew, they give 0 and are named.
newHost
printf '[Drask %s]\nCrewRes=300\n' "$version" >"$work/game-host/Drask.ini"
(cd "$work/game-host" && "$drask" games/alpha >/dev/null)
named=$("$drasktool" messages "$work/game-host/games/alpha" | grep -c ' give [0-9]* of crew to ship ')
zeros=$("$drasktool" messages "$work/game-host/games/alpha" | grep -c ' give 0 of crew to ship ')
transfers=$(grep -oE ' transfers=[0-9]+' "$work/game-host/Drask.history" | tail -1 | cut -d= -f2)
((zeros > 0)) || fail "a reserve of 300 on the demo game leaves no donor that gives 0"
[[ $transfers == "$named" ]] || fail "transfers=$transfers, where the reports name $named donors ($zeros of them giving 0)"

if ((failed)); then exit 1; fi
echo "documents: every command shown works, and shows what it prints"
