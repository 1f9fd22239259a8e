#!/usr/bin/env bash
# The launcher's shared session, on a Wine prefix of its own and without a
# display of the caller's, so that the session's Xvfb is the one used: calls
# at once and calls back to back, some of them as the session ends, all
# succeed; one that finds Wine ended from outside starts a new session; no
# process of the session holds the caller's output once a call has returned;
# and the session ends once no call has come for its time.
source "$(dirname "$0")/common.sh" "$@"
unset DISPLAY
export KESTREL_WINEPREFIX=$work/prefix KESTREL_WINE_PERSIST=2
session=$KESTREL_WINEPREFIX.session
trap 'wait_for_session_end; "$build/wine-run" --stop-server; rm -rf "$work"' EXIT
# A process that runs: one that has ended may stay a zombie for good where the
# first process reaps no orphans.
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
wait_for_session_end() {
  local tries=0
  while [ -e "$session/state" ] && [ $tries -lt 300 ]; do sleep 0.1; tries=$((tries + 1)); done
  [ ! -e "$session/state" ]
}
# save NAME QUALITY: a batch save whose file djpeg reads, or a failure said.
save() {
  local status=0
  "$kestrel" save "$images/testorig.ppm" "$work/$1.jpg" --quality "$2" >"$work/$1.log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ] || ! djpeg "$work/$1.jpg" >/dev/null 2>&1; then
    cat "$work/$1.log" >&2
    fail "$1: status $status"
    return 1
  fi
}

# The first call makes the prefix and starts the session.
save first 50
[ -s "$session/state" ] || fail "no session after the first call"
read -r display _ <"$session/state"
[ -S "/tmp/.X11-unix/X$display" ] || fail "the session's display :$display has no socket"
[ -e "$KESTREL_WINEPREFIX/system.reg" ] || fail "the prefix was not made"

pids=()
for i in $(seq 1 8); do
  save "together$i" $((40 + i)) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failures=$((failures + 1)); done
for i in $(seq 1 8); do
  [ -s "$work/together$i.jpg" ] || fail "together$i.jpg was not written"
done

# Gaps about the session's time, so that some calls come as it ends.
for gap in 1.9 2.0 2.1 2.2 2.3 2.5 1.0 0.2 0 2.4; do
  sleep "$gap"
  save "after-$gap" 60
done

# Wine ended under the session: the next call starts a new one.
"$build/wine-run" --stop-server || true
save after-stop 60
read -r new_display _ <"$session/state"
[ -S "/tmp/.X11-unix/X$new_display" ] || fail "the new session has no display"

# Nothing of the session holds what the call wrote to once it has returned.
"$kestrel" --help >"$work/held.txt" 2>&1 || fail "--help failed"
read -r last_display last_keeper _ <"$session/state"
last_xvfb=$(pgrep -P "$last_keeper" -x Xvfb || true)
[ -n "$last_xvfb" ] || fail "the session's Xvfb is no child of its keeper"
holders=$({ find /proc/[0-9]*/fd -lname "$work/held.txt" 2>/dev/null || true; } | wc -l)
[ "$holders" -eq 0 ] || fail "$holders processes still hold the caller's output"

wait_for_session_end || fail "the session did not end after its time"
# Its keeper ends Wine's side first, then lets the Xvfb go once its last
# client has (bounds far beyond what a loaded machine takes).
tries=0
while running "$last_keeper" && [ $tries -lt 600 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
# The X server's process: once it has gone, another server may take its
# number.
tries=0
while running "$last_xvfb" && [ $tries -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
! running "$last_xvfb" || {
  ps -eo pid,ppid,stat,etimes,args | grep -E "Xvfb|xprop|wine|\.exe|session" | grep -v grep >&2
  DISPLAY=":$last_display" xlsclients -al >&2 || true
  fail "the session's Xvfb outlived it"
}
finish
