#!/bin/sh
# Drask's step of a game host's turn: run it after the host has processed the
# turn and before the players' result files are made. Exits 0 when the turn
# may go on; otherwise with drask's status, after printing what drask said
# (--quiet leaves out its "Debug" lines), so that cron mails it to the host
# and the steps after this one do not run. Prints nothing after a good run.
#
# In the crontab of the host's user, between the host's own steps:
#   0 6 * * *  cd /srv/game-host && ./run-host && ./drask-turn.sh && ./make-results
#
# Set these here, or in the environment.
host_dir=${DRASK_HOST_DIR:-/srv/game-host} # holds Drask.ini, Drask.log, Drask.history
game=${DRASK_GAME:-games/alpha}            # the game directory, as given to drask
drask=${DRASK:-drask}                      # the program, when it is not on the PATH
wait=${DRASK_WAIT:-300}                    # seconds to wait while another run holds the game

# Under cron the working directory is $HOME: Drask.ini would not be found
# there, and Drask.log and Drask.history would be written beside it.
cd "$host_dir" || exit 1
console=$(mktemp) || exit 1
trap 'rm -f "$console"' EXIT

# While another run holds the game, drask waits for it (75 after $wait s).
"$drask" --quiet --wait="$wait" "$game" >"$console" 2>&1
status=$?

case $status in
0) exit 0 ;;
1) advice="stop: read the line above; it says what could not be done, then run this again" ;;
22) advice="ship.hst could not be read: make it readable, then run this again" ;;
64) advice="the command line is wrong: mend the game directory setting of this script" ;;
65) advice="the host must decide: nothing was done; the line above says what was found and the ways on" ;;
73) advice="nothing changed: mend what the line above names, then run this again" ;;
74) advice="nothing was done: mend what the lines above name, then run this again" ;;
75) advice="another run still held the game after $wait seconds: run this again when it has ended" ;;
*) advice="unexpected status: read the lines above" ;;
esac
cat "$console"
echo "drask-turn.sh: drask $game ended with status $status: $advice"
exit "$status"
