#!/usr/bin/env bash
# What the host does to a document before the module sees it, checked against
# independent programs: an alpha channel flattened onto a colour (ImageMagick's
# -flatten), the image shrunk (ImageMagick's Lanczos resize in linear light and
# its sizes); djpeg decodes, numpy compares.
source "$(dirname "$0")/common.sh" "$@"
python=/usr/bin/python3
cd "$work"

# Pixel arrays side by side: compare.py A B MEAN MAX [MASK LOW HIGH], the
# last three to compare only where MASK's alpha (its fourth channel) lies in
# LOW..HIGH; a fourth channel of B is left out.
cat >compare.py <<'PY'
import sys
import numpy as np

def read(path):
    data = open(path, 'rb').read()
    if data[:2] == b'P7':
        end = data.index(b'ENDHDR\n') + len(b'ENDHDR\n')
        fields = dict(l.split(' ', 1) for l in data[:end].decode().split('\n')[1:-2])
        shape = (int(fields['HEIGHT']), int(fields['WIDTH']), int(fields['DEPTH']))
        return np.frombuffer(data[end:], np.uint8).reshape(shape)
    parts, at = [], 0
    while len(parts) < 4:
        while data[at:at + 1].isspace(): at += 1
        start = at
        while not data[at:at + 1].isspace(): at += 1
        parts.append(data[start:at])
    width, height = int(parts[1]), int(parts[2])
    depth = 3 if parts[0] == b'P6' else 1
    return np.frombuffer(data[at + 1:], np.uint8).reshape(height, width, depth)

a, b = read(sys.argv[1]).astype(float), read(sys.argv[2]).astype(float)
if b.shape[2] == 4 and a.shape[2] == 3:
    b = b[..., :3]
assert a.shape == b.shape, (a.shape, b.shape)
difference = np.abs(a - b)
where = 'everywhere'
if len(sys.argv) > 5:
    alpha = read(sys.argv[5])[..., 3]
    inside = (alpha >= int(sys.argv[6])) & (alpha <= int(sys.argv[7]))
    assert inside.sum() >= 10, 'only %d pixels to compare' % inside.sum()
    difference = difference[inside]
    where = 'where alpha is %s..%s' % (sys.argv[6], sys.argv[7])
mean, largest = difference.mean(), difference.max()
print('%s: mean %.3f, largest %d' % (where, mean, largest))
assert mean <= float(sys.argv[3]) and largest <= float(sys.argv[4]), 'too far apart'
PY

# A 96 x 64 RGBA picture: the left third transparent over pure green, the
# middle third a ramp of alpha, the right third opaque; and its gray twin.
"$python" - <<'PY'
import numpy as np
h, w = 64, 96
y, x = np.mgrid[0:h, 0:w]
rgba = np.zeros((h, w, 4), np.uint8)
rgba[..., 0] = (x * 255 // (w - 1))
rgba[..., 1] = 255 - (y * 255 // (h - 1))
rgba[..., 2] = 90
rgba[:, :32, :3] = (0, 255, 0)
rgba[..., 3] = np.clip((x - 32) * 255 // 31, 0, 255)
def pam(path, pixels, tuple_type):
    with open(path, 'wb') as f:
        f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n'
                % (w, h, pixels.shape[2], tuple_type))
        f.write(pixels.tobytes())
pam('rgba.pam', rgba, b'RGB_ALPHA')
gray = np.stack([rgba[..., 1], rgba[..., 3]], axis=2)
pam('graya.pam', np.ascontiguousarray(gray), b'GRAYSCALE_ALPHA')
PY

# Flattened onto a colour, as ImageMagick flattens it.
for colour in white '#3366cc'; do
  out=$("$kestrel" save rgba.pam flat.jpg --quality 98 --better-image --background "$colour" 2>&1) ||
    { echo "$out"; fail "save --background $colour failed"; continue; }
  grep -q "flattened onto #" <<<"$out" || fail "$colour: the save does not say it flattened"
  ! grep -q "alpha channel is not stored" <<<"$out" || fail "$colour: warned after flattening"
  djpeg -pnm flat.jpg >flat.ppm
  convert rgba.pam -background "$colour" -flatten -depth 8 ppm:magick.ppm
  "$python" compare.py flat.ppm magick.ppm 1.5 12 || fail "$colour: not ImageMagick's flattening"
done
out=$("$kestrel" save graya.pam gray.jpg --quality 98 --background black 2>&1) || fail "gray: $out"
djpeg -pnm gray.jpg >gray.pgm
convert graya.pam -background black -flatten -colorspace gray -depth 8 pgm:magick.pgm
"$python" compare.py gray.pgm magick.pgm 1.5 12 || fail "gray: not ImageMagick's flattening"

# Without --background: the colour under the transparent pixels, with a word.
out=$("$kestrel" save rgba.pam kept.jpg --quality 98 --better-image 2>&1) || fail "save: $out"
grep -q "warning: the alpha channel is not stored in a JPEG file" <<<"$out" ||
  fail "no word that the alpha channel is not kept: $out"
[ "$(grep -c "alpha channel is not stored" <<<"$out")" = 1 ] || fail "said more than once"
djpeg -pnm kept.jpg >kept.ppm
convert rgba.pam -alpha off -depth 8 ppm:opaque.ppm
"$python" compare.py kept.ppm opaque.ppm 1.5 12 || fail "the colours under the alpha changed"
# An opaque document: not a word, unless a background was asked for.
out=$("$kestrel" save opaque.ppm plain.jpg --quality 80 2>&1) || fail "save: $out"
! grep -q "alpha\|flattened" <<<"$out" || fail "an opaque document got a word: $out"
out=$("$kestrel" save opaque.ppm plain.jpg --quality 80 --background red 2>&1) || fail "save: $out"
grep -q "no alpha channel: --background has nothing to flatten" <<<"$out" ||
  fail "--background on an opaque document without a word: $out"
# In a batch the note stands on the file's line.
mkdir -p many
out=$("$kestrel" save rgba.pam --out-dir many --quality 80 --background white -j 1 2>&1) ||
  fail "batch: $out"
grep -q "rgba.jpg.*flattened onto #ffffff" <<<"$out" || fail "batch line without the note: $out"

# Shrunk: the sizes ImageMagick's -resize gives for the same box, the side
# that meets the box exact, the other rounded.
convert -seed 2 -size 301x200 plasma:fractal -depth 8 ppm:wide.ppm
convert wide.ppm -rotate 90 ppm:tall.ppm
convert -size 301x2 gradient: -depth 8 ppm:strip.ppm
while read -r input box options; do
  out=$("$kestrel" save "$input" sized.jpg --quality 80 $options 2>&1) ||
    { echo "$out"; fail "$input $options failed"; continue; }
  ours=$(identify -format %wx%h sized.jpg)
  magick=$(convert "$input" -resize "$box>" -format %wx%h info:)
  [ "$ours" = "$magick" ] || fail "$input $options: $ours, ImageMagick's $box> gives $magick"
  if [ "$ours" = "$(identify -format %wx%h "$input")" ]; then
    grep -q "fits the size asked for: not resized (never enlarged)" <<<"$out" ||
      fail "$input $options: no word that nothing was resized"
  else
    grep -q "resized from .* to ${ours/x/ x } (Lanczos-3 in linear light" <<<"$out" ||
      fail "$input $options: the save does not say it resized: $out"
  fi
done <<'CASES'
wide.ppm 150x150 --long-edge 150
tall.ppm 150x150 --long-edge 150
wide.ppm 301x301 --long-edge 301
wide.ppm 4000x4000 --long-edge 4000
wide.ppm 100x100 --max-size 100x100
wide.ppm 1000x50 --max-size 1000x50
wide.ppm 151x1000 --max-size 151x1000
tall.ppm 7x9 --max-size 7x9
wide.ppm 120x200 --long-edge 200 --max-size 120x1000
strip.ppm 100x100 --long-edge 100
CASES

# The pixels: ImageMagick's Lanczos in linear light, within the JPEG's own
# error at quality 100 without subsampling or smoothing.
exact=(--quality 100 --better-image --smoothing 0)
convert -seed 4 -size 640x480 plasma:fractal -blur 0x1 -depth 8 ppm:photo.ppm
for options in "--long-edge 256" "--max-size 500x300" "--long-edge 37"; do
  box=${options#* }
  [ "${options% *}" = --long-edge ] && box=${box}x$box
  "$kestrel" save photo.ppm small.jpg "${exact[@]}" $options >/dev/null 2>&1 ||
    fail "$options: save failed"
  djpeg -pnm small.jpg >small.ppm
  convert photo.ppm -colorspace RGB -filter Lanczos -resize "$box" -colorspace sRGB -depth 8 \
    ppm:magick.ppm
  "$python" compare.py small.ppm magick.ppm 1 6 || fail "$options: not ImageMagick's pixels"
done
# Light, not numbers, is averaged: fine black and white stripes shrink to the
# sRGB value of half the light (188), not to the half of 255 (128).
convert -size 200x200 pattern:gray50 -depth 8 pgm:stripes.pgm
"$kestrel" save stripes.pgm stripes.jpg "${exact[@]}" --long-edge 50 >/dev/null 2>&1 ||
  fail "stripes: save failed"
djpeg -pnm stripes.jpg >stripes-small.pgm
convert stripes.pgm -colorspace RGB -filter Lanczos -resize 50x50 -colorspace sRGB -depth 8 \
  pgm:stripes-magick.pgm
"$python" compare.py stripes-small.pgm stripes-magick.pgm 1.5 4 || fail "stripes: not linear light"
mean=$(convert stripes-small.pgm -format '%[fx:int(mean*255+0.5)]' info:)
[ "$mean" -ge 185 ] && [ "$mean" -le 191 ] || fail "stripes shrink to $mean, not 188"
# Alpha: the colours weighted by it, as ImageMagick weights them, compared
# where the result is mostly opaque; gray as well.
"$kestrel" save rgba.pam alpha.jpg "${exact[@]}" --long-edge 40 >/dev/null 2>&1 ||
  fail "alpha: save failed"
djpeg -pnm alpha.jpg >alpha.ppm
convert rgba.pam -colorspace RGB -filter Lanczos -resize 40x40 -colorspace sRGB -depth 8 \
  pam:alpha-magick.pam
"$python" compare.py alpha.ppm alpha-magick.pam 1 8 alpha-magick.pam 128 255 ||
  fail "alpha: colours not weighted"
# Where the result is wholly transparent, the colour under it, resized alone.
convert rgba.pam -alpha off -colorspace RGB -filter Lanczos -resize 40x40 -colorspace sRGB \
  -depth 8 ppm:under-magick.ppm
"$python" compare.py alpha.ppm under-magick.ppm 1 8 alpha-magick.pam 0 0 ||
  fail "alpha: the colour under transparent pixels lost"
"$kestrel" save graya.pam graya.jpg --quality 100 --smoothing 0 --long-edge 40 \
  --background white >/dev/null 2>&1 || fail "gray: save failed"
djpeg -pnm graya.jpg >graya.pgm
convert graya.pam -background white -flatten -colorspace gray -colorspace RGB -filter Lanczos \
  -resize 40x40 -colorspace sRGB -colorspace gray -depth 8 pgm:graya-magick.pgm
"$python" compare.py graya.pgm graya-magick.pgm 1 8 || fail "gray: not ImageMagick's pixels"

# A box for the picture as it shows: a JPEG whose EXIF turns it a quarter.
cjpeg -quality 90 wide.ppm >turned.jpg
exiftool -q -overwrite_original -Orientation#=6 turned.jpg
out=$("$kestrel" save turned.jpg turned-small.jpg --quality 80 --max-size 100x150 2>&1) ||
  fail "turned: $out"
[ "$(identify -format %wx%h turned-small.jpg)" = 150x100 ] ||
  fail "turned: $(identify -format %wx%h turned-small.jpg), not 150x100 (shown 100 x 150)"
grep -q "the picture as its EXIF orientation turns it" <<<"$out" || fail "turned: no word"
# The size EXIF states is the new one (exiftool writes it for a JPEG it tags).
exiftool -q -overwrite_original -ExifImageWidth=301 -ExifImageHeight=200 -Make=Kestrel turned.jpg
"$kestrel" save turned.jpg turned-small.jpg --quality 80 --long-edge 120 >/dev/null 2>&1 ||
  fail "turned: second save failed"
[ "$(exiftool -s3 -ExifImageWidth -ExifImageHeight turned-small.jpg | tr '\n' x)" = 120x80x ] ||
  fail "EXIF states $(exiftool -s3 -ExifImageWidth -ExifImageHeight turned-small.jpg | tr '\n' ' ')"
[ "$(exiftool -s3 -Make turned-small.jpg)" = Kestrel ] || fail "the rest of EXIF lost"
# find and a batch shrink too.
out=$("$kestrel" find photo.ppm found.jpg --target 8K --long-edge 200 2>&1) || fail "find: $out"
[ "$(identify -format %wx%h found.jpg)" = 200x150 ] || fail "find did not shrink"
out=$("$kestrel" save photo.ppm wide.ppm --out-dir many --quality 80 --max-size 64x64 -j 2 2>&1) ||
  fail "batch: $out"
[ "$(identify -format %wx%h many/photo.jpg)/$(identify -format %wx%h many/wide.jpg)" = \
  64x48/64x43 ] || fail "batch did not shrink each file"
for bad in "--long-edge 0" "--long-edge -5" "--long-edge 40000" "--long-edge +5" "--max-size 100" \
  "--max-size x100" "--max-size 10x0" "--max-size 10x10x10"; do
  status=0
  "$kestrel" save photo.ppm bad.jpg $bad >bad.log 2>&1 || status=$?
  [ "$status" = 2 ] || fail "$bad gave status $status"
done
# The sizes that estimate and curve give are those of the shrunk picture.
out=$("$kestrel" estimate photo.ppm --quality 80 --long-edge 200 2>&1) || fail "estimate: $out"
"$kestrel" save photo.ppm small.jpg --quality 80 --long-edge 200 >/dev/null 2>&1
grep -q "exact size: $(stat -c %s small.jpg) bytes" <<<"$out" ||
  fail "estimate's size is not the shrunk save's ($(stat -c %s small.jpg)): $out"
"$kestrel" curve photo.ppm --long-edge 200 --csv curve.csv >/dev/null 2>&1 || fail "curve failed"
[ "$(grep '^80,' curve.csv | cut -d, -f2)" = "$(stat -c %s small.jpg)" ] ||
  fail "the curve's size at 80 is not the shrunk save's"
status=0
"$kestrel" open photo.ppm again.ppm --long-edge 100 >bad.log 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "belong to the save, find, estimate and curve" bad.log ||
  fail "open took --long-edge"

# Colours that are not: usage errors.
for colour in '#12345' '#ggg' purple ''; do
  status=0
  "$kestrel" save rgba.pam bad.jpg --background "$colour" >bad.log 2>&1 || status=$?
  [ "$status" = 2 ] || fail "--background '$colour' gave status $status"
  grep -q "background needs a colour" bad.log || fail "--background '$colour' not explained"
done
finish
