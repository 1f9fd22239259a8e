#!/usr/bin/env bash
# wine-session.sh BUILD SESSION SECONDS: the session that ./kestrel's calls in
# one Wine prefix share, kept from the first call until SECONDS after the last
# one has ended. The launcher starts it detached from every caller's terminal
# and pipes, and waits for SESSION/state ("DISPLAY PID HOLDER": the display's
# number, this script's process and the Windows process below) before it runs
# its call. It holds:
# - an Xvfb on a display that the X server chose itself (-displayfd), so that
#   no number is taken from under another program that was about to use it;
#   the session's own X client (xprop) keeps it from ending between calls;
# - Wine's background processes (its server, services and desktop), started
#   here with no handle of any caller, and one Windows process that waits on a
#   pipe from this script (a quiet cmd): while it runs, Wine does not end its
#   background processes. Started by a call instead, they would hold that
#   caller's stdout and stderr open for a second after the call had ended, and
#   the next call would start them again.
# Each call holds SESSION/lock shared while it runs and touches SESSION/stamp
# as it starts and ends; the session ends only while it holds the lock
# exclusively, so a call never meets a display or a desktop that is going
# away. It also ends once its Windows process has been ended from outside (a
# `wineserver -k`), and a later call starts a new one.
set -uo pipefail
build=$1
session=$2
persist=$3
export KESTREL_WINE_RETRY_ON_SIGNAL=0
wine_run=$build/wine-run
state=$session/state
xvfb=
spy=
holder=
hold=

finish() {
  # A later session may have taken the place of one whose display went away.
  [ "$(cut -d ' ' -f 2 "$state" 2>/dev/null)" = "$$" ] && rm -f "$state"
  # End of input ends the quiet cmd, and with it Wine's count of programs.
  [ -n "$hold" ] && exec {hold}>&-
  if [ -n "$holder" ]; then
    local tries=0
    while kill -0 "$holder" 2>/dev/null && [ $tries -lt 100 ]; do sleep 0.05; tries=$((tries + 1)); done
    # Wine ends its background processes a second after its last program; a
    # call let in before then would find the desktop going away.
    sleep 2
  fi
  # The Xvfb (-terminate) ends once its last client, Wine's desktop among
  # them, has gone; one that a client still holds after that is ended, so
  # that no display outlives its session.
  [ -n "$spy" ] && kill "$spy" 2>/dev/null
  local waited=0
  while kill -0 "$xvfb" 2>/dev/null && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "$xvfb" 2>/dev/null
  rm -f "$session/hold.$$" "$session/display.$$"
  exit 0
}
trap finish TERM INT HUP

rm -f "$session/display.$$"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -terminate 3>"$session/display.$$" \
  </dev/null >/dev/null 2>&1 &
xvfb=$!
tries=0
until grep -q '^[0-9][0-9]*$' "$session/display.$$" 2>/dev/null; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ $tries -ge 200 ]; then
    echo "wine-session: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
  tries=$((tries + 1))
done
display=$(head -n 1 "$session/display.$$")
export DISPLAY=":$display"
xprop -root -spy >/dev/null 2>&1 &
spy=$!

# Makes the prefix when it is missing (which ends every Wine process once),
# then keeps the server for SECONDS after its last program.
"$wine_run" --start-server "$persist" </dev/null >/dev/null 2>&1
"$wine_run" --start-server "$persist" </dev/null >/dev/null 2>&1
rm -f "$session/hold.$$"
mkfifo "$session/hold.$$"
"$wine_run" cmd /q /k <"$session/hold.$$" >/dev/null 2>&1 &
holder=$!
exec {hold}>"$session/hold.$$"
# Returns once Wine's desktop is up.
"$wine_run" cmd /c exit </dev/null >/dev/null 2>&1
touch "$session/stamp"
echo "$display $$ $holder" >"$state.new" && mv "$state.new" "$state"

exec {lock}>>"$session/lock"
while sleep 0.5; do
  if ! kill -0 "$holder" 2>/dev/null || ! kill -0 "$xvfb" 2>/dev/null; then
    flock -x "$lock"
    holder=
    finish
  fi
  if flock -n -x "$lock"; then
    idle=$(($(date +%s) - $(stat -c %Y "$session/stamp" 2>/dev/null || echo 0)))
    [ "$idle" -ge "$persist" ] && finish
    flock -u "$lock"
  fi
done
