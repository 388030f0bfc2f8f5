#!/usr/bin/env bash
# Press and hold on a recording's row, headless: the row's menu shows as
# soon as the hold is recognised, while the pen is still down, and the
# pen's lift afterwards chooses nothing (the menu stays open, nothing
# plays); Escape then closes it and leaves the screen as before the hold.
# The screenshots are compared.
#   hold_on_a_recording.sh PROGRAM
set -eu
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
cd "$work"
recordings="$work/device/My Documents/My Vocamo"
app="$work/device/Program Files/Vocamo"
mkdir -p "$recordings" "$app"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings Folder="0"/>\n' >"$app/Settings.xml"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=2" -ac 1 -ar 8000 "$recordings/memo001.wav"

# The one recording is the list's first row (the shell's bar and the list's
# title above it on the 240x320 screen). A tap selects it; the hold comes
# past the double tap's time, so it is no second tap.
cat >hold.script <<'SCRIPT'
wait 400
tap 60 60
wait 700
screenshot selected.png
down 60 60
wait 900
screenshot held.png
up 60 60
wait 400
screenshot lifted.png
key escape
wait 400
screenshot closed.png
quit
SCRIPT
headless_run "$program" hold.script "^script: |Snag"
headless_shots_named selected held lifted closed
for shot in selected held lifted closed; do
  pixels "$shot.png" >"$shot.rgb"
done
cmp -s selected.rgb held.rgb && {
  echo "the row's menu does not show while the pen is held down"
  exit 1
}
cmp -s held.rgb lifted.rgb || {
  echo "the pen's lift after the hold changed the screen: it chose an entry or closed the menu"
  exit 1
}
cmp -s selected.rgb closed.rgb || {
  echo "after the menu closed the screen is not as before the hold (something was chosen)"
  exit 1
}
echo "the row's menu shows while the pen is held; the lift chooses nothing"
