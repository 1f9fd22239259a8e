#!/usr/bin/env bash
# SIGINT and SIGTERM during save and find, delivered while the host waits at
# a named point: the exit status says which signal, no .part file is left, and
# OUT and OUT.revert are as they were. At "save-written" the working files are
# on the disk; find's trials are measured in memory, so at "find-trial" there
# are none yet, but the trial measured is already printed, with a target as
# with a floor.
source "$(dirname "$0")/common.sh" "$@"

out=$work/out.jpg
"$kestrel" save "$images/testorig.ppm" "$out" --quality 10 >"$work/first.log" 2>&1 ||
  { cat "$work/first.log"; fail "the first save failed"; }
cp "$out" "$work/old.jpg"
cp "$out.revert" "$work/old.revert"

# interrupt SIGNAL STATUS POINT COMMAND...
interrupt() {
  local signal=$1 status=$2 point=$3
  shift 3
  local expect_parts=1
  [ "$point" = find-trial ] && expect_parts=0
  local note=$work/note log=$work/run.log
  rm -f "$note"
  # A background job of a script starts with SIGINT ignored; the launcher, like
  # a command run from a terminal, starts with it at its default.
  KESTREL_HOST_PAUSE_AT=$point KESTREL_HOST_PAUSE_NOTE=$(windows_path "$note") \
    env --default-signal=INT "$kestrel" "$@" >"$log" 2>&1 &
  local launcher=$!
  if ! wait_for_note "$note"; then
    fail "$point: the host never reached the point"
    kill -KILL "$(host_process "$launcher")" 2>/dev/null || true
    wait "$launcher" || true
    return
  fi
  if [ "$point" = find-trial ]; then
    grep -qE '^  (trial [0-9]+|quality +[0-9]+):' "$log" ||
      { cat "$log"; fail "$point: the trial was not printed when it was measured"; }
  fi
  local parts
  parts=$(find "$work" -name '*.part' | wc -l)
  if [ "$expect_parts" -eq 1 ]; then
    [ "$parts" -gt 0 ] || fail "$point: no working file on the disk when the signal came"
  else
    [ "$parts" -eq 0 ] || fail "$point: a trial left a file on the disk"
  fi
  kill "-$signal" "$launcher"
  local got=0
  wait "$launcher" || got=$?
  [ "$got" -eq "$status" ] || { cat "$log"; fail "$signal at $point: exit status $got, not $status"; }
  grep -q "stopped by SIG$signal" "$log" || { cat "$log"; fail "$signal at $point: not said"; }
  [ -z "$(find "$work" -name '*.part')" ] || fail "$signal at $point: left $(find "$work" -name '*.part')"
  same_file "$out" "$work/old.jpg" || fail "$signal at $point: OUT changed"
  same_file "$out.revert" "$work/old.revert" || fail "$signal at $point: OUT.revert changed"
}

interrupt INT 130 save-written save "$images/testorig.ppm" "$out" --quality 90
interrupt TERM 143 save-written save "$images/testorig.ppm" "$out" --quality 90
interrupt INT 130 find-trial find "$images/testorig.ppm" "$out" --target 6K
interrupt TERM 143 find-trial find "$images/testorig.ppm" "$out" --target 6K
interrupt INT 130 find-trial find "$images/testorig.ppm" "$out" --min-ssim 0.9
interrupt INT 130 save-written find "$images/testorig.ppm" "$out" --target 6K
interrupt TERM 143 save-written find "$images/testorig.ppm" "$out" --min-ssim 0.9
finish
