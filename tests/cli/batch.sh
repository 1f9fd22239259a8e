#!/usr/bin/env bash
# Many files in one run: gray, RGB, RGB with alpha, a JPEG and a bad file,
# saved with -j 1 and -j 4 into two folders, must give the same files, each
# the same as a single save of that file; the bad one fails, is listed, and
# makes the status 1. A batch find lands where single finds land.
source "$(dirname "$0")/common.sh" "$@"
in=$work/in
mkdir -p "$in"
cp "$images/testorig.ppm" "$in/rgb.ppm"
convert "$in/rgb.ppm" -colorspace Gray "$in/gray.pgm"
convert "$in/rgb.ppm" -alpha set -channel A -fx 'i/w' +channel "$in/alpha.pam"
cp "$images/testorig.jpg" "$in/photo.jpg"
printf 'not an image' >"$in/bad.ppm"
inputs=("$in/gray.pgm" "$in/rgb.ppm" "$in/alpha.pam" "$in/photo.jpg" "$in/bad.ppm")
grep -q RGB_ALPHA "$in/alpha.pam" || fail "the alpha fixture has no alpha channel"

# A batch killed outright leaves its module copies in Wine's temporary
# folder: the next batch (of any number of workers) removes those of processes
# no longer running (Wine's process ids are multiples of 4, so 999999 is
# none), and leaves any other file alone.
temp=$(find "${KESTREL_WINEPREFIX:-$build/wineprefix}/drive_c/users" -maxdepth 2 -iname temp \
  -type d | head -1)
[ -d "$temp" ] || fail "no temporary folder in the Wine prefix"
printf 'stale copy' >"$temp/kestrel-999999-3.dll"
printf 'not a copy' >"$temp/kestrel-notes-1.dll"
trap 'rm -rf "$work"; rm -f "$temp/kestrel-notes-1.dll" "$temp/kestrel-999999-3.dll"' EXIT

for jobs in 1 4; do
  status=0
  "$kestrel" save "${inputs[@]}" --out-dir "$work/out$jobs" --quality 60 --region fore -j "$jobs" \
    >"$work/batch$jobs.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] || { cat "$work/batch$jobs.log"; fail "-j $jobs: status $status, not 1"; }
  grep -q "4 of 5 files written" "$work/batch$jobs.log" || fail "-j $jobs: no summary"
  grep -A3 '^failed:' "$work/batch$jobs.log" | grep -q "bad.ppm is not a JPEG, PGM, PPM or PAM" ||
    fail "-j $jobs: the bad file is not listed"
  [ "$(grep -c '^\[[0-9]/5\]' "$work/batch$jobs.log")" -eq 5 ] || fail "-j $jobs: not a line per file"
done
for name in gray rgb alpha photo; do
  for file in "$name.jpg" "$name.jpg.revert"; do
    cmp -s "$work/out1/$file" "$work/out4/$file" || fail "$file differs between -j 1 and -j 4"
  done
  "$kestrel" save "$in/$(basename "$(ls "$in/$name".*)")" "$work/single-$name.jpg" --quality 60 \
    --region fore >/dev/null 2>&1 || fail "single save of $name"
  cmp -s "$work/out1/$name.jpg" "$work/single-$name.jpg" || fail "$name: batch and single save differ"
  djpeg "$work/out1/$name.jpg" >"$work/$name.decoded" || fail "$name: djpeg cannot read it"
done
[ "$(head -c 2 "$work/gray.decoded")" = P5 ] || fail "the gray file is not grayscale"
[ ! -e "$work/out1/bad.jpg" ] || fail "a file was written for the bad input"
[ -z "$(find "$work" -name '*.part')" ] || fail "working files left"
[ ! -e "$temp/kestrel-999999-3.dll" ] || fail "a killed batch's module copy was left"
[ -e "$temp/kestrel-notes-1.dll" ] || fail "a file that is no module copy was removed"
# A batch of one worker, which makes no copies, sweeps them too.
printf 'stale copy' >"$temp/kestrel-999999-3.dll"
"$kestrel" save "$in/gray.pgm" --out-dir "$work/one" --quality 60 -j 1 >"$work/one.log" 2>&1 ||
  { cat "$work/one.log"; fail "a batch of one file"; }
[ ! -e "$temp/kestrel-999999-3.dll" ] || fail "a batch of one worker left a killed batch's copy"

"$kestrel" find "$in/rgb.ppm" "$in/gray.pgm" --out-dir "$work/found" --target 4KB -j 2 \
  >"$work/find.log" 2>&1 || { cat "$work/find.log"; fail "batch find"; }
for name in rgb gray; do
  "$kestrel" find "$in/$name."p?m "$work/single-find-$name.jpg" --target 4KB >/dev/null 2>&1 ||
    fail "single find of $name"
  cmp -s "$work/found/$name.jpg" "$work/single-find-$name.jpg" || fail "$name: batch and single find differ"
done
finish
