#!/usr/bin/env bash
# Every entry of the recordings folder deleted as a person deletes it: the
# selected row's menu opened with Enter, Delete chosen, the question
# answered with a tap on Yes. The folder holds a recording whose host name
# is no valid UTF-8 text, a link that leads nowhere, a FIFO and a link out
# of the device; Play on the dangling link first says why it cannot play.
# Each goes as itself, without a message; what the link out leads to stays.
# usage: delete_every_entry.sh PROGRAM
set -eu
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
. "$(dirname "${BASH_SOURCE[0]}")/message_form.sh"
headless_scratch
cd "$work"
recordings="$work/device/My Documents/My Vocamo"
app="$work/device/Program Files/Vocamo"
mkdir -p "$recordings" "$app"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings Folder="0"/>\n' >"$app/Settings.xml"
ffmpeg -v error -f lavfi -i anullsrc=r=8000:cl=mono -t 1 "$work/outside.wav"
cp "$work/outside.wav" "$recordings/bad"$'\xff'".wav"
ln -s "$recordings/gone.wav" "$recordings/dangling.wav"
mkfifo "$recordings/fifo.wav"
ln -s "$work/outside.wav" "$recordings/out.wav"

# The rows in order: bad..., dangling, fifo, out. A deleted row's place is
# taken by the next, so the same steps delete each in turn.
delete='key enter\nwait 200\nmenu Delete\nsettle\ntap 70 207\nwait 400\n'
{
  printf 'wait 400\n'
  printf "$delete"
  printf 'screenshot first.png\nkey enter\nwait 200\nmenu Play\nwait 600\nscreenshot told.png\nkey escape\nwait 300\n'
  for shot in second third fourth; do
    printf "$delete"
    printf 'screenshot %s.png\n' "$shot"
  done
  printf 'quit\n'
} >delete.script
headless_run "$program" delete.script "^script: |Snag"
headless_shots delete.script '[a-z]+\.png'
message_gone first
message_shown told "Play of a link that leads nowhere told nothing"
for shot in second third fourth; do message_gone "$shot"; done
left=$(find "$recordings" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || { echo "left in the folder: $(ls "$recordings")"; exit 1; }
[ -s "$work/outside.wav" ] || { echo "what the link out led to was deleted"; exit 1; }
echo "a name that is no text, a dangling link, a FIFO and a link out: each deleted as itself"
