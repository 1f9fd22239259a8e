#!/usr/bin/env bash
# Metadata round trips through the built host program and Kestrel4.dll, each
# file checked by programs of their own: exiftool reads the metadata, djpeg
# decodes the image, cjpeg makes the files of known quality.
#   roundtrip.sh BUILD_DIR CASE
# The host and the module run from a scratch folder of their own, so the
# preset file beside them is never the one ./kestrel uses; the tests' Wine
# prefix keeps the registry apart, and the case that shows the dialog has a
# prefix of its own, so that the registry values it stores never meet the
# tests that expect a clean slate.
set -euo pipefail
build=$1
case=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
export KESTREL_WINEPREFIX=${KESTREL_WINEPREFIX:-$build/wineprefix-tests}
work=$(mktemp -d "$build/metadata-test.XXXXXX")
own_prefix=
# A prefix of the case's own ends with it: no Wine process of it outlives the
# display that test.sh stops.
cleanup() {
  if [ -n "$own_prefix" ]; then "$build/wine-run" --stop-server || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/bin/kestrel-host.exe" "$build/bin/Kestrel4.dll" "$work/"
cd "$work"

fail() {
  echo "FAIL ($case): $*" >&2
  exit 1
}
host() { "$build/wine-run" ./kestrel-host.exe --unattended "$@" 2>&1; }
expect_in() { grep -qF -- "$2" <<<"$1" || fail "no \"$2\" in:"$'\n'"$1"; }
expect_not_in() { ! grep -qF -- "$2" <<<"$1" || fail "\"$2\" in:"$'\n'"$1"; }
tag() { exiftool -s3 -"$1" "$2"; }
markers() { "$python" "$here/jpeg_markers.py" "$@"; }

# A plain 320 x 240 JPEG at quality 92, 2 x 2 sampling, from cjpeg.
plain_photo() {
  convert -seed 1 -size 320x240 plasma:fractal -depth 8 ppm:photo.ppm
  cjpeg -quality 92 photo.ppm >plain.jpg
}

# A camera's photograph: EXIF with make, model, date and "rotate 90 CW", a
# 150,000-byte profile (three chunks), XMP, IPTC and a comment.
camera_photo() {
  plain_photo
  markers profile 150000 camera.icc
  cp plain.jpg camera.jpg
  exiftool -q -overwrite_original -Make=Kestrel -Model="Test Cam 1" \
    -DateTimeOriginal="2026:12:18 10:11:12" -Orientation#=6 '-ICC_Profile<=camera.icc' \
    -XMP-dc:Title=Storm -IPTC:Keywords=storm -Comment=hello camera.jpg
}

# The image decodes whole at the size of the original.
expect_whole_image() {
  djpeg -pnm "$1" >decoded.pnm 2>djpeg.log || fail "djpeg cannot decode $1"
  [ ! -s djpeg.log ] || fail "djpeg warns about $1: $(cat djpeg.log)"
  [ "$(identify -format %wx%h decoded.pnm)" = 320x240 ] || fail "$1 is not 320 x 240"
}

expect_camera_metadata() {
  local file=$1
  [ "$(tag Make "$file")" = Kestrel ] || fail "make lost"
  [ "$(tag Model "$file")" = "Test Cam 1" ] || fail "model lost"
  [ "$(tag DateTimeOriginal "$file")" = "2026:12:18 10:11:12" ] || fail "date lost"
  [ "$(tag Orientation "$file")" = "Rotate 90 CW" ] || fail "orientation lost"
  exiftool -b -ICC_Profile "$file" | cmp -s - camera.icc || fail "the profile's bytes differ"
  [ "$(tag XMP-dc:Title "$file")" = Storm ] || fail "XMP lost"
  [ "$(tag IPTC:Keywords "$file")" = storm ] || fail "IPTC lost"
  [ "$(tag File:Comment "$file")" = hello ] || fail "comment lost"
}

case $case in
  CameraPhotoKeepsEverything)
    camera_photo
    out=$(host save camera.jpg out.jpg --quality 80)
    expect_in "$out" "metadata: EXIF 238 B, XMP"
    expect_in "$out" "ICC 150,000 B, comment 5 B"
    expect_in "$out" "metadata kept: EXIF 238 B"
    expect_camera_metadata out.jpg
    expect_whole_image out.jpg
    # The pixels were not turned: the orientation tag alone says how to show them.
    [ "$(identify -format %wx%h out.jpg)" = 320x240 ] || fail "pixels rotated"
    # Plain Huffman codes take the save that fetches the pixels in bands, and
    # a batch of files another road again: both keep the same blocks.
    host save camera.jpg plain.jpg --quality 80 --no-optimize-huffman >/dev/null
    expect_camera_metadata plain.jpg
    expect_whole_image plain.jpg
    mkdir -p many
    host save camera.jpg --out-dir many --quality 80 -j 1 >/dev/null
    expect_camera_metadata many/camera.jpg
    ;;
  StripRemovesOnlyThatKind)
    camera_photo
    for kind in exif xmp iptc icc comment; do
      out=$(host save camera.jpg "strip-$kind.jpg" --quality 80 --strip "$kind")
      file=strip-$kind.jpg
      has() { [ -n "$(tag "$1" "$file")" ]; }
      for other in exif xmp iptc icc comment; do
        case $other in
          exif) probe=Make ;; xmp) probe=XMP-dc:Title ;; iptc) probe=IPTC:Keywords ;;
          icc) probe=ProfileFileSignature ;; comment) probe=File:Comment ;;
        esac
        if [ "$other" = "$kind" ]; then
          ! has "$probe" || fail "--strip $kind left $probe"
        else
          has "$probe" || fail "--strip $kind took $probe too"
        fi
      done
      if [ "$kind" = icc ]; then
        expect_in "$out" "warning: the colour profile is left out"
      else
        expect_not_in "$out" "colour profile is left out"
      fi
    done
    out=$(host save camera.jpg all.jpg --quality 80 --strip all)
    expect_in "$out" "metadata kept: none"
    [ -z "$(tag Make all.jpg)$(tag ProfileFileSignature all.jpg)$(tag File:Comment all.jpg)" ] ||
      fail "--strip all left metadata"
    out=$(host save camera.jpg keep.jpg --quality 80 --strip icc --keep)
    expect_camera_metadata keep.jpg
    ;;
  StripGpsKeepsTheRestOfExif)
    # GPS written by exiftool in either byte order, beside tags of IFD0, the
    # EXIF directory and a thumbnail in IFD1 that lie after the GPS directory.
    plain_photo
    convert -size 160x120 gradient: thumb.jpg
    # The thumbnail's offset counts from the file's start: it moves with the
    # markers before EXIF, so it is compared as the thumbnail's bytes instead.
    exif_tags() { exiftool -a -G1 -s -EXIF:all "$1" | grep -v ThumbnailOffset; }
    for order in II MM; do
      cp plain.jpg "gps-$order.jpg"
      exiftool -q -overwrite_original -ExifByteOrder=$order -Make=Kestrel -Model="Test Cam 1" \
        -DateTimeOriginal="2026:12:18 10:11:12" -Orientation#=6 -ExposureTime=1/250 \
        -FNumber=5.6 -ISO=200 -Artist=Someone -GPSLatitude=51.5 -GPSLatitudeRef=N \
        -GPSLongitude=0.12 -GPSLongitudeRef=W -GPSAreaInformation=SecretPlace \
        '-ThumbnailImage<=thumb.jpg' "gps-$order.jpg"
      [ -n "$(tag GPSLatitude "gps-$order.jpg")" ] || fail "exiftool wrote no GPS"
      out=$(host save "gps-$order.jpg" "out-$order.jpg" --quality 80 --strip gps)
      expect_in "$out" "GPS position removed from the EXIF block"
      file=out-$order.jpg
      [ -z "$(exiftool -s3 -GPS:all "$file")" ] || fail "$order: GPS left: $(exiftool -GPS:all "$file")"
      ! grep -qa SecretPlace "$file" || fail "$order: the GPS text is still in the file's bytes"
      [ -z "$(tag Warning "$file")" ] || fail "$order: exiftool warns: $(tag Warning "$file")"
      diff <(exif_tags "gps-$order.jpg" | grep -v '^\[GPS\]') <(exif_tags "$file") ||
        fail "$order: the other EXIF tags changed"
      exiftool -b -ThumbnailImage "$file" | cmp -s - thumb.jpg || fail "$order: thumbnail lost"
      expect_whole_image "$file"
    done
    # A file without GPS keeps its EXIF as it was, with a word.
    out=$(host save gps-II.jpg again.jpg --quality 80 --strip gps)
    out=$(host save again.jpg twice.jpg --quality 80 --strip gps)
    expect_in "$out" "the EXIF block holds no GPS position"
    diff <(exif_tags again.jpg) <(exif_tags twice.jpg) || fail "EXIF without GPS changed"
    # In a batch, and through find, too.
    mkdir -p many
    out=$(host save gps-MM.jpg --out-dir many --quality 80 --strip gps -j 1)
    expect_in "$out" "GPS position removed"
    [ -z "$(exiftool -s3 -GPS:all many/gps-MM.jpg)" ] || fail "the batch kept GPS"
    host find gps-MM.jpg found.jpg --target 20K --strip gps >/dev/null
    [ -z "$(exiftool -s3 -GPS:all found.jpg)" ] || fail "find kept GPS"
    [ "$(tag Artist found.jpg)" = Someone ] || fail "find lost the rest of EXIF"
    # A position in XMP as well: said, since --strip gps edits EXIF alone.
    cp gps-MM.jpg xmp-gps.jpg
    exiftool -q -overwrite_original -XMP-exif:GPSLatitude=51.5 -XMP-exif:GPSLongitude=0.12 \
      xmp-gps.jpg
    out=$(host save xmp-gps.jpg xmp-out.jpg --quality 80 --strip gps)
    expect_in "$out" "warning: the XMP block holds a GPS position too"
    out=$(host save xmp-gps.jpg xmp-out.jpg --quality 80 --strip gps,xmp)
    expect_not_in "$out" "XMP block holds a GPS position"
    [ -z "$(exiftool -s3 -GPS:all -XMP-exif:all xmp-out.jpg)" ] || fail "gps,xmp kept a position"
    expect_not_in "$(host save gps-MM.jpg no-xmp.jpg --quality 80 --strip gps)" "XMP block holds"
    ;;
  StripExifKeepsTheOrientation)
    camera_photo
    out=$(host save camera.jpg portrait.jpg --quality 80 --strip exif)
    expect_in "$out" "EXIF stripped but for its orientation (Rotate 90 CW)"
    expect_in "$out" "metadata kept: EXIF 32 B"
    [ "$(tag Orientation portrait.jpg)" = "Rotate 90 CW" ] || fail "orientation lost"
    [ -z "$(tag Make portrait.jpg)$(tag DateTimeOriginal portrait.jpg)" ] || fail "EXIF kept"
    [ "$(exiftool -a -s -EXIF:all portrait.jpg | wc -l)" = 1 ] || fail "more than the orientation"
    [ -z "$(tag Warning portrait.jpg)" ] || fail "exiftool warns: $(tag Warning portrait.jpg)"
    [ "$(tag XMP-dc:Title portrait.jpg)" = Storm ] || fail "XMP lost"
    # Upright already: EXIF goes whole.
    exiftool -q -overwrite_original -Orientation#=1 camera.jpg
    out=$(host save camera.jpg upright.jpg --quality 80 --strip exif)
    expect_not_in "$out" "orientation"
    [ -z "$(exiftool -s3 -EXIF:all upright.jpg)" ] || fail "EXIF of an upright picture kept"
    # --strip all takes the orientation too, and says what that does.
    exiftool -q -overwrite_original -Orientation#=8 camera.jpg
    out=$(host save camera.jpg all.jpg --quality 80 --strip all)
    expect_in "$out" "warning: the orientation (Rotate 270 CW) goes with the EXIF block"
    [ -z "$(exiftool -s3 -EXIF:all all.jpg)" ] || fail "--strip all kept EXIF"
    ;;
  LosslessKeepsTheCoefficients)
    # The coefficients are compared through jpegtran: its sequential copy of
    # two files is the same byte for byte exactly when their coefficients
    # (and tables and sampling) are; the pixels through djpeg.
    camera_photo
    exiftool -q -overwrite_original -GPSLatitude=51.5 -GPSLatitudeRef=N \
      -GPSAreaInformation=SecretPlace camera.jpg
    normalised() { jpegtran -copy none -optimize "$1"; }
    same_coefficients() {
      cmp -s <(normalised "$1") <(normalised "$2") || fail "$1: other coefficients than $2"
      cmp -s <(djpeg -pnm "$1") <(djpeg -pnm "$2") || fail "$1: decodes unlike $2"
    }
    out=$(host save camera.jpg gps.jpg --lossless --strip gps)
    expect_in "$out" "save gps.jpg without re-compressing: the coefficients of camera.jpg, sequential, Huffman codes optimised"
    expect_in "$out" "GPS position removed from the EXIF block"
    [ -s gps.jpg.revert ] || fail "no record beside the file"
    same_coefficients gps.jpg camera.jpg
    [ -z "$(exiftool -s3 -GPS:all gps.jpg)" ] || fail "GPS kept"
    ! grep -qa SecretPlace gps.jpg || fail "the GPS text is still in the file"
    [ "$(tag Make gps.jpg)" = Kestrel ] || fail "the rest of EXIF lost"
    exiftool -b -ICC_Profile gps.jpg | cmp -s - camera.icc || fail "the profile's bytes differ"
    [ "$(tag XMP-dc:Title gps.jpg)/$(tag IPTC:Keywords gps.jpg)/$(tag File:Comment gps.jpg)" = \
      Storm/storm/hello ] || fail "XMP, IPTC or the comment lost"
    # Huffman codes as jpegtran -optimize makes them: the same size beside the
    # same metadata.
    out=$(host save camera.jpg bare.jpg --lossless --strip all)
    expect_in "$out" "metadata kept: none"
    grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
    expect_in "$out" "$(grouped "$(stat -c %s bare.jpg)") bytes, the original $(grouped "$(stat -c %s camera.jpg)") bytes"
    [ "$(stat -c %s bare.jpg)" = "$(normalised camera.jpg | wc -c)" ] ||
      fail "optimised: $(stat -c %s bare.jpg) bytes, jpegtran -optimize $(normalised camera.jpg | wc -c)"
    host save camera.jpg standard.jpg --lossless --strip all --no-optimize-huffman >/dev/null
    [ "$(stat -c %s standard.jpg)" = "$(jpegtran -copy none camera.jpg | wc -c)" ] ||
      fail "standard codes: not jpegtran's size"
    same_coefficients standard.jpg camera.jpg
    out=$(host save camera.jpg prog.jpg --lossless --progressive)
    [ "$(tag EncodingProcess prog.jpg)" = "Progressive DCT, Huffman coding" ] || fail "not progressive"
    same_coefficients prog.jpg camera.jpg
    expect_camera_metadata prog.jpg
    # Back from progressive to sequential, five generations without loss.
    cp prog.jpg generation.jpg
    for n in 1 2 3 4 5; do
      host save generation.jpg next.jpg --lossless --no-record >/dev/null
      mv next.jpg generation.jpg
    done
    [ "$(tag EncodingProcess generation.jpg)" = "Baseline DCT, Huffman coding" ] ||
      fail "not sequential again"
    same_coefficients generation.jpg camera.jpg
    # Gray files, arithmetic-coded ones and a batch.
    cjpeg -grayscale -quality 60 photo.ppm >gray.jpg
    cjpeg -arithmetic -quality 70 photo.ppm >arith.jpg
    mkdir -p many
    host save gray.jpg arith.jpg --out-dir many --lossless -j 2 >/dev/null ||
      fail "the batch failed"
    same_coefficients many/gray.jpg gray.jpg
    same_coefficients many/arith.jpg arith.jpg
    [ "$(tag EncodingProcess many/arith.jpg)" = "Baseline DCT, Huffman coding" ] ||
      fail "arithmetic codes kept"
    # In place, as one drops GPS before an upload: the size before is said.
    cp camera.jpg inplace.jpg
    before=$(stat -c %s inplace.jpg)
    out=$(host save inplace.jpg inplace.jpg --lossless --strip gps)
    expect_in "$out" "the original $(grouped "$before") bytes"
    same_coefficients inplace.jpg camera.jpg
    [ -z "$(exiftool -s3 -GPS:all inplace.jpg)" ] || fail "in place: GPS kept"
    # A file cut short: the open says it is damaged, the copy keeps what the
    # library reads of it, as a decode shows it, and the library says nothing.
    head -c "$(($(stat -c %s camera.jpg) - 4000))" camera.jpg >cut.jpg
    out=$(host save cut.jpg cut-copy.jpg --lossless)
    expect_in "$out" "cut.jpg is damaged"
    ! grep -q "^Premature end of JPEG file" <<<"$out" || fail "the library printed its warning"
    cmp -s <(djpeg -pnm cut.jpg 2>/dev/null) <(djpeg -pnm cut-copy.jpg) ||
      fail "the copy of a damaged file decodes otherwise"
    # What needs the image compressed again is refused, before anything runs.
    for options in "--quality 80" "--quality same" "--smoothing 0" "--better-image" \
      "--region fore" "--long-edge 100" "--background white"; do
      status=0
      out=$(host save camera.jpg refused.jpg --lossless $options) || status=$?
      [ "$status" = 2 ] || fail "--lossless $options: status $status"
      [ ! -e refused.jpg ] || fail "--lossless $options wrote a file"
    done
    expect_in "$(host save camera.jpg r.jpg --lossless --quality 80 || true)" \
      "--lossless keeps the file's coefficients, and --quality needs the image compressed again"
    status=0
    out=$(host find camera.jpg r.jpg --lossless --target 20K) || status=$?
    [ "$status" = 2 ] || fail "find --lossless: status $status"
    status=0
    out=$(host save photo.ppm r.jpg --lossless) || status=$?
    [ "$status" = 1 ] || fail "--lossless of a PPM file: status $status"
    expect_in "$out" "--lossless needs a JPEG file"
    [ ! -e r.jpg ] || fail "a refused save wrote a file"
    ;;
  DamagedBlocksAreDroppedWithAWarning)
    plain_photo
    markers profile 150000 camera.icc
    cp plain.jpg tagged.jpg
    exiftool -q -overwrite_original -Make=Kestrel -Comment=kept tagged.jpg
    for fault in missing repeated oversized; do
      markers icc tagged.jpg "icc-$fault.jpg" camera.icc 65519 "$fault"
    done
    markers add tagged.jpg junk.jpg junk-app1
    markers add tagged.jpg iptc.jpg iptc-overrun
    markers add tagged.jpg mpf.jpg mpf
    for file in icc-missing icc-repeated icc-oversized junk iptc mpf; do
      out=$(host save "$file.jpg" "out-$file.jpg" --quality 80) || fail "$file: $out"
      case $file in
        icc-missing) expect_in "$out" "a chunk of its sequence is missing" ;;
        icc-repeated) expect_in "$out" "a chunk of its sequence is repeated" ;;
        icc-oversized) expect_in "$out" "dropped the colour profile (ICC" ;;
        junk) expect_in "$out" "dropped a block (65,533 B in APP1): its contents are not recognised" ;;
        iptc) expect_in "$out" "dropped the IPTC block" ;;
        mpf) expect_in "$out" "(48 B in APP2): a new file has no use for it" ;;
      esac
      expect_in "$out" "metadata kept: EXIF"
      expect_whole_image "out-$file.jpg"
      [ "$(tag Make "out-$file.jpg")" = Kestrel ] || fail "$file: the good EXIF was lost"
      [ "$(tag File:Comment "out-$file.jpg")" = kept ] || fail "$file: the comment was lost"
      [ -z "$(tag ProfileFileSignature "out-$file.jpg")$(tag IPTC:Keywords "out-$file.jpg")" ] ||
        fail "$file: a damaged block was written"
    done
    ;;
  RepeatedWarningsAreSaidOnce)
    # A warning that many blocks share is said once, with their count: a
    # million empty APP1 markers in a row, and junk blocks on either side of
    # a good one.
    plain_photo
    cp plain.jpg tagged.jpg
    exiftool -q -overwrite_original -Make=Kestrel tagged.jpg
    markers add tagged.jpg flood.jpg empty-app1-million
    [ "$(stat -c %s flood.jpg)" -gt 4000000 ] || fail "the flood is not there"
    "$build/wine-run" ./kestrel-host.exe --unattended save flood.jpg out.jpg --quality 80 \
      >save.log 2>warnings.log || fail "the save failed: $(tail -3 save.log)"
    [ "$(wc -l <warnings.log)" -eq 1 ] || fail "$(wc -l <warnings.log) warning lines"
    expect_in "$(cat warnings.log)" \
      "dropped a block, 1,000,000 times (0 B in all, in APP1): its contents are not recognised"
    [ "$(tag Make out.jpg)" = Kestrel ] || fail "the EXIF was lost"
    markers add tagged.jpg junk-before.jpg junk-app1
    markers add-last junk-before.jpg junk-apart.jpg junk-app1
    out=$(host save junk-apart.jpg out-apart.jpg --quality 80)
    expect_in "$out" "dropped a block, 2 times (131,066 B in all, in APP1)"
    [ "$(grep -c 'warning: dropped' <<<"$out")" -eq 1 ] || fail "like warnings apart said twice"
    [ "$(tag Make out-apart.jpg)" = Kestrel ] || fail "the EXIF between them was lost"
    ;;
  DamagedXmpAndProfileAreMended)
    # Extended XMP whose chunks are each whole but do not make a whole part
    # is dropped, all of it, with a warning that names it; exiftool then
    # finds no incomplete part. A profile holding junk past the size its
    # header states is kept without it.
    plain_photo
    cp plain.jpg tagged.jpg
    exiftool -q -overwrite_original -Make=Kestrel -Comment=kept tagged.jpg
    markers xmp tagged.jpg xmp-whole.jpg
    out=$(host save xmp-whole.jpg out-xmp-whole.jpg --quality 80)
    expect_not_in "$out" "warning"
    [ "$(tag XMP-dc:Description out-xmp-whole.jpg | wc -c)" -gt 180000 ] || fail "the whole part was lost"
    while IFS='|' read -r fault reason; do
      markers xmp tagged.jpg "xmp-$fault.jpg" "$fault"
      [ -n "$(exiftool -q -warning "xmp-$fault.jpg")" ] || fail "$fault: exiftool finds no fault"
      out=$(host save "xmp-$fault.jpg" "out-$fault.jpg" --quality 80) || fail "$fault: $out"
      expect_in "$out" "dropped the extended XMP ("
      expect_in "$out" "in APP1): $reason"
      [ -z "$(exiftool -q -warning "out-$fault.jpg")" ] ||
        fail "$fault: exiftool says $(exiftool -q -warning "out-$fault.jpg")"
      [ -z "$(tag XMP-dc:Description "out-$fault.jpg")" ] || fail "$fault: the part was written"
      [ "$(tag Make "out-$fault.jpg")" = Kestrel ] || fail "$fault: the EXIF was lost"
      [ "$(tag File:Comment "out-$fault.jpg")" = kept ] || fail "$fault: the comment was lost"
      if [ "$fault" != nomain ]; then
        [ "$(tag XMP-dc:Title "out-$fault.jpg")" = Storm ] || fail "$fault: the main XMP was lost"
      fi
      expect_whole_image "out-$fault.jpg"
    done <<'TABLE'
missing|a chunk of its sequence is missing
totals|its parts disagree about its size
overlap|its chunks overlap
guid|its GUID is not the one the main XMP names
nomain|the file has no main XMP for it to extend
TABLE
    markers profile 150000 camera.icc
    markers icc tagged.jpg icc-undersized.jpg camera.icc 65519 undersized
    out=$(host save icc-undersized.jpg out-icc.jpg --quality 80)
    expect_in "$out" "cut 1,000 B off the colour profile (ICC) (in APP2)"
    expect_in "$out" "ICC 150,000 B"
    exiftool -b -ICC_Profile out-icc.jpg | cmp -s - camera.icc || fail "the profile was not mended"
    ;;
  ExtendedXmpIsKept)
    plain_photo
    cp plain.jpg large.jpg
    description=$(head -c 90000 /dev/zero | tr '\0' 'k')
    exiftool -q -overwrite_original -XMP-dc:Description="$description" -XMP-dc:Title=Big large.jpg
    [ "$(markers markers large.jpg | grep -c 'http://ns.adob')" -ge 2 ] ||
      fail "exiftool wrote no extended XMP"
    out=$(host save large.jpg out.jpg --quality 80)
    [ "$(tag XMP-dc:Description out.jpg)" = "$description" ] || fail "extended XMP lost"
    [ "$(tag XMP-dc:Title out.jpg)" = Big ] || fail "XMP lost"
    ;;
  QualityOfPlainLibjpegFilesIsExact)
    plain_photo
    for quality in 5 20 50 75 90 100; do
      cjpeg -quality "$quality" photo.ppm >"q$quality.jpg"
      out=$(host open "q$quality.jpg" out.ppm)
      expect_in "$out" "original file: quality $quality (exact"
    done
    cjpeg -quality 60 -progressive -sample 1x1 photo.ppm >prog.jpg
    out=$(host open prog.jpg out.ppm)
    expect_in "$out" "quality 60 (exact: the standard tables at that quality), progressive, sampling 1x1"
    cjpeg -grayscale -quality 40 photo.ppm >gray.jpg
    expect_in "$(host open gray.jpg out.pgm)" "original file: quality 40 (exact"
    ;;
  CustomTablesGetTheNearestQuality)
    plain_photo
    # The standard tables at quality 75 with a few entries moved by one.
    cjpeg -quality 75 photo.ppm >q75.jpg
    "$python" - q75.jpg >tables.txt <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, tables = 2, []
while data[at + 1] != 0xDA:
    length = struct.unpack(">H", data[at + 2:at + 4])[0]
    if data[at + 1] == 0xDB:
        tables.append(list(data[at + 5:at + 69]))
    at += 2 + length
zigzag = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37,
          44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
for table in tables:
    natural = [0] * 64
    for i, z in enumerate(zigzag):
        natural[z] = table[i]
    for i in (5, 17, 40):
        natural[i] += 1
    print(" ".join(map(str, natural)))
EOF
    cjpeg -qtables tables.txt -qslots 0,1 photo.ppm >custom.jpg
    expect_in "$(host open custom.jpg out.ppm)" "original file: quality 75 (estimated"
    ;;
  QualitySameAndTheNoteAboveTheOriginal)
    plain_photo
    cjpeg -quality 70 photo.ppm >q70.jpg
    out=$(host save q70.jpg same.jpg --quality same)
    expect_in "$out" "quality same as the original: 70"
    expect_in "$(host open same.jpg out.ppm)" "original file: quality 70 (exact"
    expect_not_in "$out" "grows without gaining detail"
    out=$(host save q70.jpg above.jpg --quality 90)
    expect_in "$out" "note: quality 90 is above the original's 70: the file grows without gaining detail"
    out=$(host save photo.ppm none.jpg --quality same) && fail "--quality same without an original"
    expect_in "$out" "--quality same needs a JPEG file"
    ;;
  DialogSizeIsTheFileSize)
    export KESTREL_WINEPREFIX=$build/wineprefix-metadata-dialog
    own_prefix=1
    camera_photo
    exiftool -q -overwrite_original -JFIF:ResolutionUnit=inches -JFIF:XResolution=300 \
      -JFIF:YResolution=300 camera.jpg
    # No settings on the command line: the dialog shows, starts from the
    # original's settings, and is accepted once its estimate is done.
    out=$(host save camera.jpg dialog.jpg)
    shown=$(sed -n 's/.*dialog readout: File Size: *\([0-9]*\) bytes.*/\1/p' <<<"$out")
    [ -n "$shown" ] || fail "no readout in:"$'\n'"$out"
    [ "$shown" = "$(stat -c %s dialog.jpg)" ] || fail "the dialog showed $shown bytes"
    expect_in "$(host open dialog.jpg out.ppm)" "original file: quality 92 (exact"
    expect_camera_metadata dialog.jpg
    out=$(host find camera.jpg found.jpg --target 200K)
    written=$(sed -n 's/^wrote found.jpg at quality [0-9]*: \([0-9]*\) bytes.*/\1/p' <<<"$out")
    [ "$written" = "$(stat -c %s found.jpg)" ] || fail "find said $written bytes"
    expect_camera_metadata found.jpg
    for file in dialog.jpg found.jpg; do
      [ "$(tag JFIF:XResolution $file) $(tag JFIF:ResolutionUnit $file)" = "300 inches" ] ||
        fail "$file lost the print resolution"
    done
    ;;
  SpareRecordBitsDropNothing)
    # A record kept from before byte 19 held the metadata choice may hold any
    # bits there: the file as read keeps all its blocks, with or without
    # --keep, in a save, a find and a batch, and a batch's record has none.
    camera_photo
    host save camera.jpg first.jpg --quality 80 >/dev/null || fail "first save"
    printf '\xff' | dd of=first.jpg.revert bs=1 seek=19 conv=notrunc status=none
    # The record is taken: the original's quality comes from it.
    out=$(host open first.jpg out.ppm)
    expect_in "$out" "original file: quality 80"
    expect_not_in "$out" "belongs to another version"
    host save first.jpg plain.jpg --quality 80 >/dev/null || fail "plain save"
    host save first.jpg kept.jpg --quality 80 --keep >/dev/null || fail "save --keep"
    host find first.jpg found.jpg --target 200K --keep >/dev/null || fail "find --keep"
    host save first.jpg --out-dir batch --quality 80 >/dev/null || fail "batch save"
    for file in plain.jpg kept.jpg found.jpg batch/first.jpg; do
      expect_camera_metadata "$file"
    done
    choices=$(od -An -tu1 -j19 -N1 batch/first.jpg.revert | tr -d ' ')
    [ $((choices & 3)) -eq 0 ] || fail "the batch's record drops metadata (byte 19 is $choices)"
    ;;
  PrintResolutionIsCarried)
    # The JFIF density of the opened file, as ImageMagick writes it, in the
    # saved one; --dpi sets it, for a netpbm input too, in every form of save.
    density() { exiftool -s3 -JFIF:ResolutionUnit -JFIF:XResolution -JFIF:YResolution "$1" | tr '\n' ' '; }
    convert -seed 1 -size 96x64 plasma:fractal -depth 8 ppm:photo.ppm
    while IFS='|' read -r name args expected printed; do
      # shellcheck disable=SC2086
      convert photo.ppm $args "$name.jpg"
      [ "$(density "$name.jpg")" = "$expected" ] || fail "$name: ImageMagick wrote $(density "$name.jpg")"
      expect_in "$(host open "$name.jpg" out.ppm)" "print resolution: $printed"
      out=$(host save "$name.jpg" "saved-$name.jpg" --quality 80)
      expect_in "$out" "print resolution: $printed"
      [ "$(density "saved-$name.jpg")" = "$expected" ] ||
        fail "$name: saved as $(density "saved-$name.jpg"), not $expected"
    done <<'TABLE'
dpi300|-density 300 -units PixelsPerInch|inches 300 300 |300 dpi
dpi72|-density 72 -units PixelsPerInch|inches 72 72 |72 dpi
uneven|-density 300x150 -units PixelsPerInch|inches 300 150 |300 x 150 dpi
centimetres|-density 118 -units PixelsPerCentimeter|cm 118 118 |299.72 dpi
none||None 1 1 |none
TABLE
    [ "$(identify -format '%x %y %U' saved-dpi300.jpg)" = "300 300 PixelsPerInch" ] ||
      fail "identify reads $(identify -format '%x %y %U' saved-dpi300.jpg)"
    host save photo.ppm plain.jpg --quality 80 >/dev/null || fail "plain save"
    [ "$(density plain.jpg)" = "None 1 1 " ] || fail "a netpbm input got $(density plain.jpg)"
    expect_in "$(host save photo.ppm ppm.jpg --quality 80 --dpi 240)" "print resolution: 240 dpi"
    expect_in "$(host find photo.ppm found.jpg --target 3K --dpi 240)" "print resolution: 240 dpi"
    expect_in "$(host save dpi300.jpg over.jpg --quality 80 --dpi 96)" "print resolution: 96 dpi"
    mkdir batch
    host save photo.ppm centimetres.jpg --out-dir batch --quality 80 --dpi 240 >/dev/null ||
      fail "batch save"
    host find photo.ppm --out-dir batch/found --target 3K --dpi 240 >/dev/null || fail "batch find"
    for file in ppm.jpg found.jpg batch/photo.jpg batch/centimetres.jpg batch/found/photo.jpg; do
      [ "$(density "$file")" = "inches 240 240 " ] || fail "$file has $(density "$file")"
    done
    [ "$(density over.jpg)" = "inches 96 96 " ] || fail "--dpi did not replace the file's"
    # A lossless copy keeps the file's, or takes --dpi's.
    host save dpi300.jpg copy.jpg --lossless >/dev/null || fail "lossless save"
    host save centimetres.jpg copy-cm.jpg --lossless >/dev/null || fail "lossless save in cm"
    host save dpi300.jpg copy-dpi.jpg --lossless --dpi 150 >/dev/null || fail "lossless --dpi"
    [ "$(density copy.jpg)" = "inches 300 300 " ] || fail "the lossless copy has $(density copy.jpg)"
    [ "$(density copy-cm.jpg)" = "cm 118 118 " ] || fail "the lossless copy has $(density copy-cm.jpg)"
    [ "$(density copy-dpi.jpg)" = "inches 150 150 " ] || fail "--lossless ignored --dpi"
    host open photo.ppm out.ppm --dpi 10 >/dev/null && fail "--dpi taken by open"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok: $case"
