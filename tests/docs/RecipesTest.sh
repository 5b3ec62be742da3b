#!/usr/bin/env bash
# The host's guide's recipes for POSIX hosts, run as a host runs them, on a
# game made by the game maker: the shell script for cron (for every status
# drask can end with, and on real games that end 0, 1, 22, 65, 74 and 75), the
# crontab line of the guide, and the systemd services' steps (one for the
# host folder, a template for each of its games) as systemd runs them, from
# their working directory with their environment.
#   RecipesTest.sh SOURCE_DIR DRASK DEMO_HOST_DIR
set -u
src=$1
drask=$2
demo=$3
recipes=$src/docs/recipes
script=$recipes/drask-turn.sh
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh host folder as the guide lays one out: Drask.ini beside the game
# directory games/alpha, and the host's own two steps, which leave a mark.
newHost() {
    local host=$work/host
    rm -rf "$host"
    mkdir -p "$host/games"
    cp -R "$demo/game" "$host/games/alpha"
    cp "$demo/Drask.ini" "$host/Drask.ini"
    # The copy a host makes, with its own folder set at the top.
    sed "s|/srv/game-host|$host|" "$script" >"$host/drask-turn.sh"
    chmod +x "$host/drask-turn.sh"
    for step in run-host make-results; do
        printf '#!/bin/sh\ntouch "%s/%s.ran"\n' "$host" "$step" >"$host/$step"
        chmod +x "$host/$step"
    done
    echo "$host"
}

# The script run as cron runs it: from $HOME, with the settings in the
# environment. Prints its output; its status is the script's.
runScript() {
    local host=$1
    shift
    (cd "$work" && env DRASK_HOST_DIR="$host" DRASK_GAME=games/alpha DRASK="$drask" DRASK_WAIT=1 "$@" sh "$script")
}

# Every status, with a stand-in for drask that ends with it: the script's
# own status and the advice it adds. The stand-in prints a "Debug" line as
# drask does without --quiet, and keeps its arguments.
fake=$work/fake-drask
cat >"$fake" <<'FAKE'
#!/bin/sh
echo "$*" >"$FAKE_ARGUMENTS"
case " $* " in *" --quiet "*) ;; *) echo "Debug: 1" ;; esac
echo "the line that says why"
exit "$FAKE_STATUS"
FAKE
chmod +x "$fake"
host=$(newHost)
while IFS=';' read -r status advice; do
    out=$(runScript "$host" DRASK="$fake" FAKE_STATUS="$status" FAKE_ARGUMENTS="$work/arguments" DRASK_WAIT=7)
    got=$?
    [[ $got == "$status" ]] || fail "drask ending $status: the script ended $got"
    [[ $(cat "$work/arguments") == "--quiet --wait=7 games/alpha" ]] ||
        fail "drask ending $status: the script ran drask $(cat "$work/arguments")"
    if [[ -z $advice ]]; then
        [[ -z $out ]] || fail "drask ending $status: the script printed: $out"
        continue
    fi
    expected="the line that says why"$'\n'"drask-turn.sh: drask games/alpha ended with status $status: $advice"
    [[ $out == "$expected" ]] || fail "drask ending $status: expected '$expected', got '$out'"
done <<'CASES'
0;
1;stop: read the line above; it says what could not be done, then run this again
22;ship.hst could not be read: make it readable, then run this again
64;the command line is wrong: mend the game directory setting of this script
65;the host must decide: nothing was done; the line above says what was found and the ways on
73;nothing changed: mend what the line above names, then run this again
74;nothing was done: mend what the lines above name, then run this again
75;another run still held the game after 7 seconds: run this again when it has ended
CASES

# Every status drask(1) lists is one the script and the guide's table of
# statuses tell what to do after.
statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /{/^\.TP/{n;s/^\.B \([0-9]*\)$/\1/p}}' "$src/packaging/man/drask.1.in")
[[ -n $statuses ]] || fail "drask(1) lists no exit status"
for status in $statuses; do
    grep -qE "^$status\)" "$script" || fail "drask-turn.sh has no case for status $status"
    grep -qE "^\| $status \|" "$src/docs/hosting.md" || fail "the host's guide's table of statuses has no row for $status"
done

# Real games: what the host did to the game before the run, the script's
# status and a line its output must hold.
while IFS=';' read -r what change status line; do
    host=$(newHost)
    (cd "$host/games/alpha" && eval "$change")
    out=$(runScript "$host")
    got=$?
    [[ $got == "$status" ]] || fail "$what: the script ended $got, not $status: $out"
    if [[ -z $line ]]; then
        [[ -z $out ]] || fail "$what: the script printed: $out"
    else
        grep -qxF -- "$line" <<<"$out" || fail "$what: no line '$line' in: $out"
        grep -q '^Debug: ' <<<"$out" && fail "$what: the Debug lines were printed"
    fi
    [[ -f $host/Drask.log && ! -e $work/Drask.log ]] || fail "$what: Drask.log is not in the host folder alone"
done <<'CASES'
a game with requests;:;0;
no gen.hst;rm gen.hst;1;Error dir from parameter...
no ship.hst;rm ship.hst;22;Failed to read ship data.
a ship the run wrote edited after this turn's run;(cd ../.. && "$drask" games/alpha >/dev/null) && printf Z | dd of=ship.hst bs=1 seek=262 conv=notrunc 2>/dev/null;65;drask-turn.sh: drask games/alpha ended with status 65: the host must decide: nothing was done; the line above says what was found and the ways on
no mess.tmp;rm mess.tmp;74;drask-turn.sh: drask games/alpha ended with status 74: nothing was done: mend what the lines above name, then run this again
CASES

# The settings the run used are the host folder's, not those of $HOME.
host=$(newHost)
printf '[Drask 0.50]\nCrewRes=60\n' >"$host/Drask.ini"
printf '[Drask 0.50]\nCrewRes=200\n' >"$work/Drask.ini"
runScript "$host" >/dev/null || fail "a run with the host's settings failed"
grep -qx 'Using 60 ad CrewRes parameter.' "$host/Drask.log" || fail "the run did not use the host folder's Drask.ini"
rm -f "$work/Drask.ini"

# Another run holds the game: drask waits for it, and the script goes on
# once it has ended; or, still held after the script's wait, 75 with both of
# drask's lines. flock(1) takes the lock drask takes.
for case in "1;30;0" "60;2;75"; do
    IFS=';' read -r hold wait status <<<"$case"
    host=$(newHost)
    # -o: the lock stays with flock itself, and goes when it is killed.
    flock -o "$host/games/alpha/gen.hst" sleep "$hold" >/dev/null 2>&1 &
    holder=$!
    for _ in $(seq 100); do
        flock -n "$host/games/alpha/gen.hst" true 2>/dev/null || break
        sleep 0.05
    done
    out=$(runScript "$host" DRASK_WAIT="$wait")
    got=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    [[ $got == "$status" ]] || fail "a lock held for ${hold}s, a wait of ${wait}s: the script ended $got, not $status: $out"
    if [[ $status == 75 ]]; then
        for said in "Another Drask run is working on games/alpha: waiting up to $wait seconds for it to end." \
            "Another Drask run is working on games/alpha: nothing done; run Drask again when it has ended." \
            "drask-turn.sh: drask games/alpha ended with status 75: another run still held the game after $wait seconds: run this again when it has ended"; do
            grep -qxF "$said" <<<"$out" || fail "a lock never released: no line '$said' in: $out"
        done
    else
        [[ -z $out ]] || fail "a lock released while drask waits: the script printed: $out"
        grep -qx 'Using 80 ad CrewRes parameter.' "$host/Drask.log" || fail "a lock released: the run did not work"
    fi
done

# The crontab line of the guide, run by sh from $HOME as cron runs it: each
# step only after the one before it ended well.
cronLine=$(grep -m1 -E '^[0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ ' "$src/docs/hosting.md")
[[ -n $cronLine ]] || fail "docs/hosting.md shows no crontab line"
cronCommand=$(sed -E 's/^([^ ]+ +){5}//' <<<"$cronLine")
for case in ":;0;yes" "rm mess.tmp;74;no"; do
    IFS=';' read -r change status results <<<"$case"
    host=$(newHost)
    (cd "$host/games/alpha" && eval "$change")
    (cd "$work" && PATH=$(dirname "$drask"):$PATH sh -c "${cronCommand//\/srv\/game-host/$host}" >/dev/null)
    got=$?
    [[ $got == "$status" ]] || fail "the crontab line after '$change' ended $got, not $status"
    [[ -e $host/run-host.ran ]] || fail "the crontab line after '$change' did not run the host"
    [[ $([[ -e $host/make-results.ran ]] && echo yes || echo no) == "$results" ]] ||
        fail "the crontab line after '$change': result files made: expected $results"
done

# The services' steps, as systemd runs a oneshot service: each ExecStart in
# turn from WorkingDirectory with Environment, stopping at the first that
# fails; each timer starts the service of its own name. The template's
# instance names the game: drask@beta.service works on games/beta, with
# every %I the instance's name.
value() { sed -n "s/^$2=//p" "$1"; }
while IFS=';' read -r unit instance; do
    service=$recipes/$unit.service
    timer=$recipes/$unit.timer
    name=${unit/@/@$instance}
    [[ $(value "$service" Type) == oneshot ]] || fail "$unit.service is not a oneshot"
    [[ -n $(value "$service" User) ]] || fail "$unit.service names no User"
    [[ -n $(value "$timer" OnCalendar) && -z $(value "$timer" Unit) ]] ||
        fail "$unit.timer has no OnCalendar, or names another unit"
    if command -v systemd-analyze >/dev/null; then
        systemd-analyze calendar "$(value "$timer" OnCalendar)" >/dev/null ||
            fail "systemd-analyze cannot read $unit.timer's OnCalendar"
        # Both units as a host installs them, with the host folder set and
        # its steps there: systemd's own checker must find nothing to say,
        # of the template through its instance.
        host=$(newHost)
        units=$work/units
        rm -rf "$units"
        mkdir -p "$units"
        sed "s|/srv/game-host|$host|g" "$service" >"$units/$unit.service"
        cp "$timer" "$units/$unit.timer"
        said=$(cd "$units" && systemd-analyze verify "./$name.service" "./$name.timer" 2>&1) ||
            fail "systemd-analyze verify refuses $name.service and $name.timer: $said"
        [[ -z $said ]] || fail "systemd-analyze verify on $name.service and $name.timer: $said"
    fi
    for case in ":;0;yes" "rm mess.tmp;74;no"; do
        IFS=';' read -r change status results <<<"$case"
        host=$(newHost)
        # A second game beside it, which the instance of another must leave alone.
        cp -R "$demo/game" "$host/games/beta"
        game=games/${instance:-alpha}
        (cd "$host/$game" && eval "$change")
        other=$host/games/alpha
        [[ $game == games/alpha ]] && other=$host/games/beta
        cp -R "$other" "$work/other-before"
        mapfile -t steps < <(value "$service" ExecStart)
        (
            cd "$(value "$service" WorkingDirectory | sed "s|/srv/game-host|$host|")" || exit 99
            environment=$(value "$service" Environment)
            eval "assignments=(${environment//%I/$instance})"
            for assignment in "${assignments[@]}"; do export "${assignment//\/srv\/game-host/$host}"; done
            export DRASK=$drask
            for step in "${steps[@]}"; do
                step=${step//%I/$instance}
                ${step//\/srv\/game-host/$host} >/dev/null || exit
            done
        )
        got=$?
        [[ $got == "$status" ]] || fail "$name.service's steps after '$change' ended $got, not $status"
        [[ $([[ -e $host/make-results.ran ]] && echo yes || echo no) == "$results" ]] ||
            fail "$name.service's steps after '$change': result files made: expected $results"
        if [[ $status == 0 ]]; then
            grep -qx "At game directory $game" "$host/Drask.log" || fail "$name.service did not run drask on $game"
        fi
        diff -r "$work/other-before" "$other" >/dev/null || fail "$name.service changed the other game, $other"
        rm -rf "$work/other-before"
    done
done <<'UNITS'
drask-turn;
drask@;beta
UNITS

if ((failed)); then exit 1; fi
echo "recipes: the shell script, the crontab line and the service act on every status"
