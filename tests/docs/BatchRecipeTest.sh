#!/usr/bin/env bash
# The host's guide's batch file for Windows hosts, run under wine's cmd on a
# game made by the game maker, with drask.exe of this build: from another
# folder than the host folder, on games that end 0, 1, 22, 65 and 74 (one in
# a folder whose name holds a space and a %), and with a wait drask refuses
# (64); and the guide's advice on quoting a path, under the same cmd.
#   BatchRecipeTest.sh SOURCE_DIR DRASK_EXE DEMO_HOST_DIR
set -u
src=$1
drask=$2
demo=$3
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine=$src/cmake/wine-run.sh
# A Unix path as cmd and drask.exe name it: drive Z: is the root of the Unix
# file system in every wine prefix. Worked out here rather than by winepath,
# a wine program of its own: under load it can fail without a word, and an
# empty path given to cmd /c runs nothing and ends 0, which is no test.
[[ $(readlink "$WINEPREFIX/dosdevices/z:") == / ]] || {
    echo "FAIL: drive Z: of $WINEPREFIX is not the root of the file system"
    exit 1
}
windowsPath() {
    local path
    path=$(realpath -ms -- "$1")
    printf 'Z:%s' "${path//\//\\}"
}

# The game's folder in games\, what the host did to the game before the run,
# the batch file's status and a line its output must hold. A % in the
# folder's name reaches drask and the batch file's own line whole.
while IFS=';' read -r folder what change status line; do
    host=$work/host
    rm -rf "$host"
    mkdir -p "$host/games"
    cp -R "$demo/game" "$host/games/$folder"
    cp "$demo/Drask.ini" "$host/Drask.ini"
    (cd "$host/games/$folder" && eval "$change")
    (cd "$work" && DRASK_HOST_DIR=$(windowsPath "$host") DRASK=$(windowsPath "$drask") DRASK_GAME="games\\$folder" \
        "$wine" cmd /c "$(windowsPath "$src/docs/recipes/drask-turn.bat")" >"$work/out.txt" 2>&1)
    got=$?
    out=$(tr -d '\r' <"$work/out.txt")
    [[ $got == "$status" ]] || fail "$what: the batch file ended $got, not $status: $out"
    if [[ -z $line ]]; then
        [[ -z $out ]] || fail "$what: the batch file printed: $out"
    else
        grep -qxF -- "$line" <<<"$out" || fail "$what: no line '$line' in: $out"
        grep -q '^Debug: ' <<<"$out" && fail "$what: the Debug lines were printed"
    fi
    [[ -f $host/Drask.log && ! -e $work/Drask.log ]] || fail "$what: Drask.log is not in the host folder alone"
    if [[ $status == 0 ]]; then
        grep -qxF "At game directory games\\$folder" <(tr -d '\r' <"$host/Drask.log") ||
            fail "$what: drask did not run on games\\$folder: $(cat "$host/Drask.log")"
    fi
done <<'CASES'
alpha;a game with requests;:;0;
alpha;no gen.hst;rm gen.hst;1;Error dir from parameter...
alpha;no ship.hst;rm ship.hst;22;Failed to read ship data.
alpha;a ship the run wrote edited after this turn's run;(cd ../.. && "$wine" "$drask" games/alpha >/dev/null 2>&1) && printf Z | dd of=ship.hst bs=1 seek=262 conv=notrunc 2>/dev/null;65;drask-turn.bat: drask games\alpha ended with status 65: the host must decide: nothing was done; the line above says what was found and the ways on
alpha;no mess.tmp;rm mess.tmp;74;drask-turn.bat: drask games\alpha ended with status 74: nothing was done: mend what the lines above name, then run this again
my game 100%;a game whose folder has a space and a %;:;0;
my game 100%;no mess.tmp in a folder with a %;rm mess.tmp;74;drask-turn.bat: drask games\my game 100% ended with status 74: nothing was done: mend what the lines above name, then run this again
CASES

# The batch file hands DRASK_WAIT to drask's --wait: a wait drask refuses
# ends it with 64, the game untouched and no log written.
host=$work/host
rm -rf "$host"
mkdir -p "$host/games"
cp -R "$demo/game" "$host/games/alpha"
cp "$demo/Drask.ini" "$host/Drask.ini"
(cd "$work" && DRASK_HOST_DIR=$(windowsPath "$host") DRASK=$(windowsPath "$drask") DRASK_GAME='games\alpha' \
    DRASK_WAIT=soon "$wine" cmd /c "$(windowsPath "$src/docs/recipes/drask-turn.bat")" >"$work/out.txt" 2>&1)
got=$?
out=$(tr -d '\r' <"$work/out.txt")
[[ $got == 64 ]] || fail "DRASK_WAIT=soon: the batch file ended $got, not 64: $out"
grep -qxF "drask --wait takes a whole number of seconds (--wait=soon): nothing done." <<<"$out" ||
    fail "DRASK_WAIT=soon: drask's line is not shown: $out"
[[ ! -e $host/Drask.log ]] || fail "DRASK_WAIT=soon: a log was written"

# The guide's advice on quoting: a quoted path that ends in a backslash
# reaches drask with a quote at its end; without the backslash, or without
# quotes, the path is fine.
while IFS=';' read -r argument status line; do
    host=$work/quoting
    rm -rf "$host"
    cp -R "$demo" "$host"
    printf '@"%s" %s\r\n' "$(windowsPath "$drask")" "$argument" >"$host/run.bat"
    (cd "$host" && "$wine" cmd /c run.bat >"$host/out.txt" 2>&1)
    got=$?
    out=$(tr -d '\r' <"$host/out.txt")
    [[ $got == "$status" ]] || fail "drask.exe $argument from cmd ended $got, not $status: $out"
    grep -qxF -- "$line" <<<"$out" || fail "drask.exe $argument from cmd: no line '$line' in: $out"
done <<'CASES'
"game\";1;Error dir from parameter...
"game";0;Using game as game host directory
game\;0;Using game\ as game host directory
CASES

if ((failed)); then exit 1; fi
echo "recipes: the batch file acts on the statuses, and paths are quoted as the guide says"
