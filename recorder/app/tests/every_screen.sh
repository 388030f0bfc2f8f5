#!/usr/bin/env bash
# The recorder on a screen its default skin declares, headless (the tests
# run it on each: upright and sideways QVGA and VGA, the square screens and
# the tall WVGA ones), on a Pocket PC and on a Smartphone. The main form
# shows between the shell's bars with nothing unpainted, the shell's title
# bar (the phone's on a Smartphone) fills the band above it, a recording
# lands in the list, its row's menu opens and the about box shows; the
# screenshots are checked.
#   every_screen.sh PROGRAM WIDTHxHEIGHT:DPI [PocketPC|Smartphone]
set -eu
program=$1
screen=$2
platform=${3:-PocketPC}
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# Each screenshot's pixels, decoded once (rgb24, row after row); the sum
# of red, green and blue of one of them.
decode() {
  local shot
  for shot in "$@"; do pixels "$shot.png" >"$shot.rgb"; done
}
brightness() {
  od -An -tu1 -j $((($3 * width + $2) * 3)) -N3 "$1.rgb" | awk '{ print $1 + $2 + $3 }'
}
fail() {
  echo "$size: $*"
  exit 1
}
cat >"$work/screens.script" <<'SCRIPT'
wait 400
screenshot main.png
softkey left
wait 1500
softkey left
wait 500
screenshot list.png
key enter
wait 300
screenshot menu.png
key escape
wait 300
softkey right
menu About
wait 300
screenshot about.png
softkey left
wait 300
SCRIPT
size=${screen%%:*}
dpi=${screen##*:}
width=${size%x*}
height=${size#*x}
dots=$((dpi / 96))
# The one recording is the first row.
headless_run "$program" "$work/screens.script" "Default skin|incompatible|^script: |Snag" DEVICE_MIC=tone \
  DEVICE_SCREEN_WIDTH="$width" DEVICE_SCREEN_HEIGHT="$height" DEVICE_SCREEN_DPI="$dpi" DEVICE_PLATFORM_TYPE="$platform"
headless_shots_named main list menu about
shape=$(pixels --size main.png)
[ "$shape" = "$size" ] || fail "main.png is $shape"
decode main list menu about
# Between the shell's bars no pixel is left unpainted (black); a phone's
# bars go by the screen's width.
band=$((26 * dots))
if [ "$platform" = Smartphone ]; then
  case $width in 176) band=20 ;; 240) band=27 ;; 352) band=40 ;; 480) band=54 ;; *) band=0 ;; esac
fi
top=$band
bottom=$((height - band))
black_in_row() {
  od -An -v -tu1 -w3 -j $(($2 * width * 3)) -N $((width * 3)) "$1.rgb" | awk '$1 + $2 + $3 == 0' | wc -l
}
for y in $top $((top + 1)) $((bottom - 2)) $((bottom - 1)); do
  black=$(black_in_row main "$y")
  [ "$black" = 0 ] || fail "$black black pixels in row $y"
done
# Above the form, the title bar on every screen the program shows.
if [ "$band" -gt 0 ]; then
  for shot in main list menu about; do
    for y in 1 $((band / 2)) $((band - 2)); do
      black=$(black_in_row "$shot" "$y")
      [ "$black" -lt $((width / 2)) ] || fail "$shot.png: row $y is black ($black pixels): no title bar"
    done
  done
fi
# The main form: the list title's dark bar under the shell's bar, the
# list's white in the middle of the screen.
[ "$(brightness main $((width / 2)) $((top + 11 * dots)))" -lt 400 ] || fail "no list title bar"
[ "$(brightness main $((width / 2)) $((height / 2)))" -gt 740 ] || fail "no list in the middle"
# The recording's row, then its menu over it, then the about box in the
# main form's place.
[ "$(brightness list $((width / 2)) $((top + 34 * dots)))" -lt 600 ] || fail "no row selected"
cmp -s list.rgb menu.rgb && fail "the row's menu does not open"
[ "$(brightness about $((width / 2)) $((height / 2)))" -lt 740 ] || fail "no about box"
echo "the main form, a recording's row and menu, and the about box at $size on a $platform"
