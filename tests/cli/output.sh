#!/usr/bin/env bash
# What the commands print: the names of the files as they were given, never
# their Windows forms; the host's dealings with the module only with
# --verbose, a failure always; and for work of more than a second a progress
# line on a terminal (a pty made by script), none when the output is a pipe or
# a file, with the same results either way.
source "$(dirname "$0")/common.sh" "$@"
convert "$images/testorig.ppm" -resize '2400x1600!' "$work/large.ppm"
cp "$images/testorig.jpg" "$work/photo.jpg"

"$kestrel" save "$work/photo.jpg" "$work/quiet.jpg" --quality 60 >"$work/quiet.log" 2>&1 ||
  { cat "$work/quiet.log"; fail "the quiet save failed"; }
grep -qF "wrote $work/quiet.jpg (record in $work/quiet.jpg.revert)" "$work/quiet.log" ||
  { cat "$work/quiet.log"; fail "the save does not name its file as given"; }
grep -qF "open $work/photo.jpg through the module" "$work/quiet.log" ||
  fail "the open does not name its file as given"
! grep -qF 'Z:\' "$work/quiet.log" || { cat "$work/quiet.log"; fail "a Windows path was printed"; }
for internal in "document record:" "ReadStart " "WriteFinish " "Kestrel4.dll"; do
  ! grep -qF "$internal" "$work/quiet.log" || fail "\"$internal\" printed without --verbose"
done
for kept in "settings: quality 60" "metadata kept:" "original file: quality"; do
  grep -qF "$kept" "$work/quiet.log" || fail "\"$kept\" is no longer printed"
done

"$kestrel" --verbose save "$work/photo.jpg" "$work/verbose.jpg" --quality 60 \
  >"$work/verbose.log" 2>&1 || fail "the verbose save failed"
for internal in "document record:" "ReadStart        0, done" "WriteFinish      0, done" \
  "Kestrel4.dll"; do
  grep -qF "$internal" "$work/verbose.log" || fail "\"$internal\" missing with --verbose"
done
cmp -s "$work/quiet.jpg" "$work/verbose.jpg" || fail "--verbose changed the file"

# find writes the trial it measured, and says so with --verbose.
"$kestrel" --verbose find "$work/photo.jpg" "$work/found.jpg" --target 4KB >"$work/find.log" 2>&1 ||
  { cat "$work/find.log"; fail "the verbose find failed"; }
grep -qF "the file is the chosen trial's own, kept by the module" "$work/find.log" ||
  { cat "$work/find.log"; fail "find compressed its choice a second time"; }

# A failed call is printed without --verbose.
printf 'P6\n4 4\n255\n' >"$work/short.ppm"
"$kestrel" save "$work/short.ppm" "$work/short.jpg" --quality 60 >"$work/short.log" 2>&1 &&
  fail "a cut-short file was saved"
grep -qF "$work/short.ppm" "$work/short.log" || { cat "$work/short.log"; fail "the failure names no file"; }

# One worker on 3.8 megapixels: a curve of some seconds.
curve=(curve "$work/large.ppm" --workers 1)
"$kestrel" "${curve[@]}" --csv "$work/piped.csv" >"$work/piped.log" 2>"$work/piped.err" ||
  fail "the piped curve failed"
! grep -q "curve: measuring" "$work/piped.log" "$work/piped.err" ||
  fail "progress was printed into a pipe"
printf -v command '%q ' "$kestrel" "${curve[@]}" --csv "$work/terminal.csv"
script -qec "$command" "$work/terminal.log" >/dev/null || fail "the curve on a terminal failed"
grep -q "curve: measuring 101 qualities ([0-9]* s)" "$work/terminal.log" ||
  { cat -A "$work/terminal.log" | head -20; fail "no progress on a terminal"; }
grep -qF "wrote $work/terminal.csv" "$work/terminal.log" || fail "the terminal run says no file"
cmp -s "$work/piped.csv" "$work/terminal.csv" || fail "the terminal's curve differs"
finish
