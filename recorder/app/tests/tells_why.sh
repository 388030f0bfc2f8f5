#!/usr/bin/env bash
# The recorder headless with memo001 to memo999 taken, each by an empty
# file: Record says no name is left and Play of an empty file says it is
# empty, each on the recorder's message form; nothing is recorded.
set -eu
program=$1
script=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

folder="$work/device/My Documents/My Vocamo"
mkdir -p "$folder"
for n in $(seq -w 1 999); do : >"$folder/memo$n.mp3"; done
headless_run "$program" "$script" "^script: |missing data|Snag" DEVICE_MIC=tone
headless_shots "$script" '[a-z_0-9]+\.png'
# A message form shows its dark caption bar over the list; the list alone
# is light there.
pixel() {
  ffmpeg -loglevel error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}
for shot in noname closed empty; do
  read -r r g b <<<"$(pixel "$shot.png" 20 100)"
  brightness=$((r + g + b))
  if [ "$shot" = closed ]; then
    [ "$brightness" -gt 600 ] || { echo "$shot.png: a message still shows ($r $g $b)"; exit 1; }
  else
    [ "$brightness" -lt 400 ] || { echo "$shot.png: no message form told why nothing happens ($r $g $b)"; exit 1; }
  fi
done
files=$(find "$work/device" -iname 'memo*' | wc -l)
[ "$files" -eq 999 ] || { echo "$files recordings where there were 999"; exit 1; }
[ -z "$(find "$folder" -type f -size +0 | head -1)" ] || { echo "something was recorded"; exit 1; }
echo "no name left: told so, nothing recorded; an empty file: told so"
