#!/usr/bin/env bash
# Runs the skin gallery unattended in a scratch folder on a Pocket PC or a
# Smartphone with a screen of WIDTHxHEIGHT at DPI:
#   run_scripted.sh PROGRAM SCRIPT PocketPC|Smartphone WIDTHxHEIGHT:DPI fits|too-small [headless|sdl]
# Headless, with no script given, as a person starts it: it runs its own
# script (SCRIPT, or the phone's beside it on a Smartphone), whose pen
# positions it fits to the screen.
# fits: a form of the skin fits the screen. Every screenshot the script
# names is written, every line is carried out, and the form covers the
# whole work area (no black row of pixels across it) from the first
# screenshot on; above it the shell's title bar (the phone's on a
# Smartphone) fills the band the form leaves at the top.
# too-small: no form fits. The gallery says so and ends: headless its
# warning is written and no screenshot is taken; in a window (sdl, run on a
# display) a screenshot shows the warning's box over an empty screen.
set -eu
program=$1
script=$2
platform=$3
screen=$4
expect=$5
backend=${6:-headless}
if [ "$platform" = Smartphone ]; then
  script=$(dirname "$script")/skingallery_phone.script
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../testing/run_headless.sh"
headless_scratch

size=${screen%%:*}
dpi=${screen##*:}
width=${size%x*}
height=${size#*x}
fail() {
  cat "$work/errors.txt" 2>/dev/null || true
  echo "$size $platform: $*"
  exit 1
}
# The sum of red, green and blue of every pixel of a row of a screenshot.
row() {
  pixels "$1" "${width}x1+0+$2" | od -An -v -tu1 -w3 |
    awk '{ print $1 + $2 + $3 }'
}
settings=(DEVICE_PLATFORM_TYPE="$platform" DEVICE_SCREEN_WIDTH="$width" DEVICE_SCREEN_HEIGHT="$height"
  DEVICE_SCREEN_DPI="$dpi")

if [ "$expect" = too-small ]; then
  said="No form of the skin fits this $size screen"
  if [ "$backend" = headless ]; then
    headless_run "$program" "" "missing data|could not|^script: |Snag" "${settings[@]}"
    grep -q "$said" "$work/errors.txt" || fail "no warning that no form fits"
    [ -z "$(ls ./*.png 2>/dev/null)" ] || fail "screenshots were taken though no form fits"
  else
    # The box waits for its answer: once the program waits in it, it is
    # photographed and answered.
    printf 'settle\nscreenshot warning.png\nkey enter\n' >warning.script
    headless_run "$program" "$work/warning.script" "missing data|could not|^script: |Snag" DEVICE_BACKEND=sdl \
      DEVICE_CLOCK=real "${settings[@]}"
    grep -q "$said" "$work/errors.txt" || fail "no warning that no form fits"
    [ -s warning.png ] || fail "no screenshot of the warning"
    # Across the middle of the screen, the box's light body; in the
    # corner, the empty screen.
    light=$(row warning.png $((height / 2)) | awk '$1 > 600' | wc -l)
    [ "$light" -gt $((width / 3)) ] || fail "the warning's box does not show ($light light pixels across its middle)"
    [ "$(row warning.png 1 | head -1)" = 0 ] || fail "more than the box shows"
  fi
  echo "$size $platform: the gallery says that no form of its skin fits"
  exit 0
fi

headless_run "$program" "" "missing data|could not|^script: |Snag|No form" "${settings[@]}"
grep -q "running its script $(basename "$script")" "$work/errors.txt" || fail "it did not run its own script"
headless_shots "$script" '[a-z]+[0-9]+\.png'
first=$(echo "$shots" | head -1)
shape=$(pixels --size "$first")
[ "$shape" = "$size" ] || fail "$first is $shape"
# The shell's bars above and below the work area grow with the dpi; the
# band a phone's form leaves at the top goes by the screen's width.
bar=$((26 * dpi / 96))
top=$bar
if [ "$platform" = Smartphone ]; then
  case $width in 176) top=20 ;; 240) top=27 ;; 352) top=40 ;; 480) top=54 ;; *) top=0 ;; esac
fi
for y in $((bar + 2)) $((height / 2)) $((height - bar - 3)); do
  black=$(row "$first" "$y" | awk '$1 == 0' | wc -l)
  [ "$black" -lt $((width / 2)) ] || fail "$first: row $y is black ($black pixels): the form does not cover the work area"
done
if [ "$top" -gt 0 ]; then
  for shot in $shots; do
    for y in 1 $((top / 2)) $((top - 2)); do
      black=$(row "$shot" "$y" | awk '$1 == 0' | wc -l)
      [ "$black" -lt $((width / 2)) ] || fail "$shot: row $y is black ($black pixels): no title bar above the form"
    done
  done
fi
echo "$size $platform: screenshots written:" $shots
