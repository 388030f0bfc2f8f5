#!/usr/bin/env bash
# What a person is told about Settings.xml, headless, and what is left of it:
# 1. cut short: the start says some settings were reset, the values read
#    whole before the cut are kept, and the file as it was lies beside the
#    new one as Settings.xml.damaged; damaged again, the new damage goes to
#    Settings.xml.damaged.2 and the first copy stays, the message naming
#    the copy; on a full device no copy can be made, the start says so (a
#    third message), and the damaged file is not written over;
# 2. a folder in its place (met by root too), and a file its user may not
#    read (left out for root, who reads it all the same): the start says it
#    cannot be read, and it is left exactly as it was;
# 3. a save that fails at Exit (a folder in the place of the new file): the
#    recorder says so on its message form, and the old file stays whole.
# Each message shows on the recorder's message form: its dark caption bar
# where the main form shows its light list.
set -eu
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
app="$work/device/Program Files/Vocamo"

told() { [ "$(brightness "$1" 200 100)" -lt 400 ] || { echo "$1: no message shows"; exit 1; }; }
clear() { [ "$(brightness "$1" 200 100)" -gt 600 ] || { echo "$1: a message still shows"; exit 1; }; }

# Told at the start, closed with Enter, then a quit.
printf 'wait 600\nscreenshot told.png\nkey enter\nwait 400\nscreenshot closed.png\nquit\n' >start.script

# 1. Cut inside the fourth value.
mkdir -p "$app"
printf '<?xml version="1.0"?>\n<Settings Language="%%app_path%%/English.lng" ScreenOff="2" Format="5" Volume="0.5' \
  >"$app/Settings.xml"
cp "$app/Settings.xml" cut.xml
headless_run "$program" start.script "^script: |Snag"
told told.png
clear closed.png
cmp -s cut.xml "$app/Settings.xml.damaged" || { echo "the damaged file was not copied aside as it was"; exit 1; }
saved=$(cat "$app/Settings.xml")
for kept in 'ScreenOff="2"' 'Format="5"' 'Volume="1.000000"' 'Folder="1"'; do
  [[ $saved == *"$kept"* ]] || { echo "Settings.xml lacks $kept: $saved"; exit 1; }
done
echo "cut short: told, $(grep -o 'Format="[0-9]"' "$app/Settings.xml") kept, the damaged file copied aside"
# The message's text, to tell the three messages apart.
text_of() { pixels "$1" 204x70+18+118 | md5sum; }
cp told.png first.png
printf '<Settings ScreenOff="3" Vol' >"$app/Settings.xml"
cp "$app/Settings.xml" second.xml
headless_run "$program" start.script "^script: |Snag"
told told.png
cmp -s cut.xml "$app/Settings.xml.damaged" || { echo "the first copy was written over"; exit 1; }
cmp -s second.xml "$app/Settings.xml.damaged.2" || { echo "the second damage was not kept as Settings.xml.damaged.2"; exit 1; }
[ "$(text_of told.png)" != "$(text_of first.png)" ] || { echo "the message does not name the second copy"; exit 1; }
cp told.png second.png
printf '<Settings Boost="1" Vol' >"$app/Settings.xml"
cp "$app/Settings.xml" third.xml
headless_run "$program" start.script "^script: " DEVICE_FREE_BYTES=0
told told.png
cmp -s third.xml "$app/Settings.xml" || { echo "the damaged file was written over without a copy"; exit 1; }
[ ! -e "$app/Settings.xml.damaged.3" ] || { echo "a copy was made on a full device"; exit 1; }
for other in first second; do
  [ "$(text_of told.png)" != "$(text_of $other.png)" ] || { echo "a copy is claimed that does not exist"; exit 1; }
done
echo "damaged again: kept as Settings.xml.damaged.2, the first copy whole; no copy on a full device, and said so"

# 2. Cannot be read: a folder, and (not for root) a file without read
# permission. Nothing is written in either case.
rm -rf "$work/device"
mkdir -p "$app/Settings.xml"
touch "$app/Settings.xml/inside"
headless_run "$program" start.script "^script: |Snag"
told told.png
clear closed.png
[ -d "$app/Settings.xml" ] && [ "$(ls "$app/Settings.xml")" = inside ] || { echo "the folder was changed"; exit 1; }
[ "$(ls "$app")" = Settings.xml ] || { echo "files were left beside it: $(ls "$app")"; exit 1; }
echo "a folder in its place: told, left as it was"
if [ "$(id -u)" != 0 ]; then
  rm -rf "$work/device"
  mkdir -p "$app"
  printf '<Settings Format="4"/>' >"$app/Settings.xml"
  chmod 200 "$app/Settings.xml"
  headless_run "$program" start.script "^script: |Snag"
  chmod 600 "$app/Settings.xml"
  told told.png
  [ "$(cat "$app/Settings.xml")" = '<Settings Format="4"/>' ] || { echo "the unreadable file was written over"; exit 1; }
  echo "a file that may not be read: told, left as it was"
fi

# 3. The save at Exit fails: told, the old file whole.
rm -rf "$work/device"
mkdir -p "$app/Settings.xml.new"
touch "$app/Settings.xml.new/inside"
printf '<Settings Format="4"/>' >"$app/Settings.xml"
printf 'wait 600\nscreenshot before.png\nsoftkey right\nwait 300\nmenu Exit\nwait 600\nscreenshot told.png\nkey enter\nwait 400\n' \
  >exit.script
headless_run "$program" exit.script "^script: |Snag"
clear before.png
told told.png
[ "$(cat "$app/Settings.xml")" = '<Settings Format="4"/>' ] || { echo "the old file was not kept whole"; exit 1; }
echo "a failed save at Exit: told, the old file whole"
