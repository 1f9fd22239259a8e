#!/usr/bin/env bash
# The colour sampling on the command line, read back by ImageMagick and
# djpeg: --sampling 420, 422 and 444 (--better-image is 444) write those
# factors, and a save at 4:2:2 decodes as cjpeg's own 4:2:2 file of the same
# settings does; --quality same and the dialog's "Original" keep a 4:2:2 or
# 4:4:4 file's sampling (--quality same unless another is given); estimate's 4:2:2 line is the size of a real 4:2:2 save;
# refusals are usage errors.
source "$(dirname "$0")/common.sh" "$@"
cd "$work"
photo=$images/testorig.ppm

factors() { identify -format '%[jpeg:sampling-factor]' "$1"; }
expect_factors() {
  local file=$1 wanted=$2 what=$3 seen
  seen=$(factors "$file" 2>/dev/null || echo "unreadable")
  [ "$seen" = "$wanted" ] || fail "$what: sampling $seen, not $wanted"
}

# Each sampling as asked; the batch form and find too.
for case in "420 2x2,1x1,1x1" "422 2x1,1x1,1x1" "444 1x1,1x1,1x1"; do
  set -- $case
  "$kestrel" save "$photo" "s$1.jpg" --quality 80 --sampling "$1" >/dev/null ||
    fail "save --sampling $1"
  expect_factors "s$1.jpg" "$2" "save --sampling $1"
done
"$kestrel" save "$photo" better.jpg --quality 80 --better-image >/dev/null || fail "--better-image"
expect_factors better.jpg 1x1,1x1,1x1 "--better-image"
cmp -s better.jpg s444.jpg || fail "--better-image and --sampling 444 write different files"
"$kestrel" save "$photo" default.jpg --quality 80 >/dev/null || fail "save without --sampling"
cmp -s default.jpg s420.jpg || fail "the default is not --sampling 420"
mkdir out
"$kestrel" save "$photo" --out-dir out --quality 80 --sampling 422 >/dev/null || fail "batch"
expect_factors out/testorig.jpg 2x1,1x1,1x1 "save --out-dir --sampling 422"
"$kestrel" find "$photo" found.jpg --target 6K --sampling 422 >/dev/null || fail "find"
expect_factors found.jpg 2x1,1x1,1x1 "find --sampling 422"

# With the tuned coding too: 4:2:2, and estimate's exact size is the save's.
"$kestrel" save "$photo" tuned422.jpg --quality 80 --smaller --sampling 422 >/dev/null ||
  fail "save --smaller --sampling 422"
expect_factors tuned422.jpg 2x1,1x1,1x1 "save --smaller --sampling 422"
djpeg -ppm tuned422.jpg >/dev/null || fail "djpeg cannot decode the tuned 4:2:2 file"
"$kestrel" estimate "$photo" --quality 80 --smaller --sampling 422 >tuned.txt || fail "estimate"
grep -q "exact size: $(stat -c %s tuned422.jpg) bytes" tuned.txt ||
  fail "estimate --smaller --sampling 422 is not the save's size"

# The same pixels as cjpeg's 4:2:2 file: plain libjpeg, no smoothing, optimised codes.
"$kestrel" save "$photo" ours.jpg --quality 80 --smoothing 0 --sampling 422 >/dev/null ||
  fail "save --smoothing 0 --sampling 422"
cjpeg -quality 80 -sample 2x1 -optimize "$photo" >theirs.jpg
djpeg -ppm ours.jpg >ours.ppm
djpeg -ppm theirs.jpg >theirs.ppm
cmp -s ours.ppm theirs.ppm || fail "the 4:2:2 save does not decode as cjpeg -sample 2x1 does"

# --quality same keeps the file's own sampling; a sampling given wins.
cjpeg -quality 85 -sample 2x1 "$photo" >camera422.jpg
cjpeg -quality 85 -sample 1x1 "$photo" >camera444.jpg
expect_factors camera422.jpg 2x1,1x1,1x1 "cjpeg -sample 2x1"
"$kestrel" save camera422.jpg same422.jpg --quality same >same422.txt || fail "--quality same"
expect_factors same422.jpg 2x1,1x1,1x1 "a 4:2:2 file saved with --quality same"
grep -q "quality same as the original: 85, sampling 4:2:2" same422.txt ||
  fail "--quality same does not say the sampling: $(cat same422.txt)"
"$kestrel" save camera444.jpg same444.jpg --quality same >/dev/null || fail "--quality same 444"
expect_factors same444.jpg 1x1,1x1,1x1 "a 4:4:4 file saved with --quality same"
"$kestrel" save camera422.jpg same420.jpg --quality same --sampling 420 >/dev/null ||
  fail "--quality same --sampling 420"
expect_factors same420.jpg 2x2,1x1,1x1 "--quality same --sampling 420"
mkdir same
"$kestrel" save camera422.jpg --out-dir same --quality same >/dev/null || fail "batch same"
expect_factors same/camera422.jpg 2x1,1x1,1x1 "save --out-dir --quality same"
# Through the dialog (unattended: accepted once its estimate is in), which
# starts from "Original" for a file whose settings nobody accepted yet.
# The dialog keeps presets beside its host and values in the registry: a
# host folder and a Wine prefix of this test's own, its server stopped after.
mkdir dialog
cp "$build/bin/kestrel-host.exe" "$build/bin/Kestrel4.dll" camera422.jpg camera444.jpg dialog/
dialog_host() {
  (cd dialog && KESTREL_WINEPREFIX=$build/wineprefix-cli-sampling \
    "$build/wine-run" ./kestrel-host.exe --unattended "$@")
}
dialog_host save camera422.jpg dialog422.jpg >dialog.txt || fail "the dialog's save"
expect_factors dialog/dialog422.jpg 2x1,1x1,1x1 "a 4:2:2 file saved through the dialog's Original"
grep -q "dialog readout" dialog.txt || fail "no dialog was shown: $(cat dialog.txt)"
dialog_host save camera444.jpg dialog444.jpg >/dev/null || fail "the dialog's save of 4:4:4"
expect_factors dialog/dialog444.jpg 1x1,1x1,1x1 "a 4:4:4 file saved through the dialog's Original"
# A 4:2:2 save opened again with its record starts at "Document settings".
dialog_host save "$photo" kept422.jpg --quality 70 --sampling 422 >/dev/null || fail "batch 422"
dialog_host save kept422.jpg again422.jpg >/dev/null || fail "the dialog's save of a 4:2:2 save"
expect_factors dialog/again422.jpg 2x1,1x1,1x1 "a 4:2:2 save saved again through the dialog"
KESTREL_WINEPREFIX=$build/wineprefix-cli-sampling "$build/wine-run" --stop-server || true
# open tells the original's sampling.
"$kestrel" open camera422.jpg opened.ppm >opened.txt || fail "open"
grep -q "sampling 2x1 (colour at half width, 4:2:2)" opened.txt ||
  fail "open does not name 4:2:2: $(cat opened.txt)"

# estimate: 4:2:2 one change away, its bytes those of the real save.
"$kestrel" estimate "$photo" --quality 80 >estimate.txt || fail "estimate"
bytes=$(awk '$1 == "sampling" && $2 == "4:2:2" { print $3 }' estimate.txt)
[ "$bytes" = "$(stat -c %s s422.jpg)" ] ||
  fail "estimate's 4:2:2 line ($bytes) is not the 4:2:2 save's size $(stat -c %s s422.jpg)"
"$kestrel" estimate "$photo" --quality 80 --sampling 422 >estimate422.txt || fail "estimate 422"
grep -q "exact size: $(stat -c %s s422.jpg) bytes" estimate422.txt ||
  fail "estimate --sampling 422's exact size is not the save's"
bytes=$(awk '$1 == "sampling" && $2 == "4:2:0" { print $3 }' estimate422.txt)
[ "$bytes" = "$(stat -c %s s420.jpg)" ] || fail "from 4:2:2, the 4:2:0 line ($bytes) is not the save's"
bytes=$(awk '$1 == "better" && $3 == "on" { print $4 }' estimate422.txt)
[ "$bytes" = "$(stat -c %s s444.jpg)" ] || fail "from 4:2:2, better image on ($bytes) is not 4:4:4's"

# curve's picture names the sampling it measured.
"$kestrel" curve "$photo" --sampling 422 --svg curve.svg >/dev/null || fail "curve --sampling 422"
grep -q "sampling 4:2:2" curve.svg || fail "curve's title does not name 4:2:2"

# Refusals: exit 2, nothing written.
refuse() {
  local status=0
  "$kestrel" "$@" >refused.txt 2>&1 || status=$?
  [ $status -eq 2 ] || fail "$* ended $status, not 2"
  [ ! -e refused.jpg ] || fail "$* wrote a file"
}
refuse save "$photo" refused.jpg --sampling 411
refuse save "$photo" refused.jpg --sampling
refuse save "$photo" refused.jpg --sampling 422 --better-image
refuse save "$photo" refused.jpg --better-image --sampling 420
refuse save camera422.jpg refused.jpg --lossless --sampling 422
grep -q -- "--sampling needs the image compressed again" refused.txt ||
  fail "--lossless --sampling: $(cat refused.txt)"
finish
