#!/usr/bin/env bash
# The smaller file through ./kestrel, read back by libjpeg's own djpeg and by
# ImageMagick: every file decodes; a sequential one is baseline (SOF0), a
# progressive one SOF2; none is larger than cjpeg's file of the very tables
# it carries (plain rounding, optimised codes, the same sampling); open tells
# its quality as a smaller file's, and --quality same saves it so again.
source "$(dirname "$0")/common.sh" "$@"
convert "$images/testorig.ppm" -crop 220x140+3+5 +repage "$work/photo.ppm"
convert "$work/photo.ppm" -colorspace Gray "$work/gray.pgm"
convert "$work/photo.ppm" -alpha set -channel A -fx 'i/w' +channel "$work/alpha.pam"

# FILE QTABLES: prints the frame's marker (C0, C2) and writes the file's
# quantisation tables in natural order, as cjpeg -qtables reads them.
frame_and_tables() {
  /usr/bin/python3 - "$1" "$2" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
zigzag = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37,
          44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
at, frame, tables = 2, "none", {}
while at + 4 <= len(data) and data[at] == 0xFF:
    code, length = data[at + 1], data[at + 2] << 8 | data[at + 3]
    body = data[at + 4:at + 2 + length]
    if code in (0xC0, 0xC1, 0xC2):
        frame = "%02X" % code
    if code == 0xDB:
        i = 0
        while i < len(body):
            number = body[i] & 15
            natural = [0] * 64
            for k in range(64):
                natural[zigzag[k]] = body[i + 1 + k]
            tables[number] = natural
            i += 65
    if code == 0xDA:
        break
    at += 2 + length
with open(sys.argv[2], "w") as out:
    for number in sorted(tables):
        for row in range(8):
            out.write(" ".join(str(v) for v in tables[number][row * 8:row * 8 + 8]) + "\n")
print(frame)
PYTHON
}

decodes() {
  djpeg -pnm "$1" >"$work/djpeg.pnm" 2>"$work/djpeg.err" && [ ! -s "$work/djpeg.err" ] ||
    fail "$1: djpeg: $(cat "$work/djpeg.err")"
  convert "$1" "$work/magick.png" 2>"$work/magick.err" || fail "$1: ImageMagick: $(cat "$work/magick.err")"
}

size_of() { stat -c %s "$1"; }

for input in photo.ppm gray.pgm; do
  sampling=(-sample 2x2,1x1,1x1)
  [ "$input" = gray.pgm ] && sampling=()
  for quality in 5 40 75 95; do
    for progressive in "" --progressive; do
      name="${input%.*}-q$quality${progressive:+-progressive}"
      out=$work/$name.jpg
      "$kestrel" save "$work/$input" "$out" --quality "$quality" --smoothing 0 --smaller \
        $progressive --no-record >"$work/save.log" 2>&1 || { cat "$work/save.log"; fail "$name: save"; continue; }
      decodes "$out"
      frame=$(frame_and_tables "$out" "$work/tables.txt")
      expected=C0
      [ -n "$progressive" ] && expected=C2
      [ "$frame" = "$expected" ] || fail "$name: frame $frame, not $expected"
      slots=0,1
      [ "$input" = gray.pgm ] && slots=0
      cjpeg -qtables "$work/tables.txt" -qslots "$slots" ${sampling[@]+"${sampling[@]}"} -optimize \
        -dct int ${progressive:+-progressive} -outfile "$work/plain.jpg" "$work/$input" || fail "$name: cjpeg"
      [ "$(size_of "$out")" -le "$(size_of "$work/plain.jpg")" ] ||
        fail "$name: $(size_of "$out") bytes, plain rounding of its tables $(size_of "$work/plain.jpg")"
    done
  done
done

# Smoothing by region, full-resolution colour.
"$kestrel" save "$work/alpha.pam" "$work/fore.jpg" --quality 60 --smoothing 40 --region fore \
  --smaller --no-record >/dev/null 2>&1 || fail "fore: save"
decodes "$work/fore.jpg"
"$kestrel" save "$work/photo.ppm" "$work/better.jpg" --quality 60 --better-image --smaller \
  --no-record >/dev/null 2>&1 || fail "better image: save"
decodes "$work/better.jpg"
[ "$(identify -format '%[jpeg:sampling-factor]' "$work/better.jpg")" = "1x1,1x1,1x1" ] ||
  fail "better image: not full-resolution colour"

# open and --quality same. Where the smaller file's tables equal the standard
# ones at a quality, the file cannot tell them apart.
"$kestrel" save "$work/photo.ppm" "$work/q60.jpg" --quality 60 --smaller >/dev/null 2>&1 ||
  fail "q60: save"
frame_and_tables "$work/q60.jpg" "$work/smaller-tables.txt" >/dev/null
cjpeg -quality 60 -outfile "$work/standard.jpg" "$work/photo.ppm"
frame_and_tables "$work/standard.jpg" "$work/standard-tables.txt" >/dev/null
"$kestrel" open "$work/q60.jpg" "$work/opened.ppm" >"$work/open.log" 2>&1 || fail "open"
if cmp -s "$work/smaller-tables.txt" "$work/standard-tables.txt"; then
  grep -q "quality 60 (exact: the standard tables" "$work/open.log" || fail "open: $(cat "$work/open.log")"
else
  grep -q "quality 60, smaller file (exact" "$work/open.log" || fail "open: $(cat "$work/open.log")"
  "$kestrel" save "$work/q60.jpg" "$work/again.jpg" --quality same --no-record >"$work/same.log" 2>&1 ||
    fail "--quality same: $(cat "$work/same.log")"
  grep -q "quality same as the original: 60, smaller file" "$work/same.log" ||
    fail "--quality same: $(cat "$work/same.log")"
  frame_and_tables "$work/again.jpg" "$work/again-tables.txt" >/dev/null
  cmp -s "$work/again-tables.txt" "$work/smaller-tables.txt" ||
    fail "--quality same: not the smaller file's tables"
fi
finish
