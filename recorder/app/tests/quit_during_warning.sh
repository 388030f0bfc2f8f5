#!/usr/bin/env bash
# A quit while the start-up warning shows (an alternative skin of another
# version beside the default one) ends the program as a quit at any later
# time does, with the settings written.
#   quit_during_warning.sh PROGRAM SKINC DATA_FOLDER headless|sdl
# Headless, the script's screenshot shows the warning just before its quit,
# and the program must be gone within a second of it. In a desktop window
# (sdl, under a virtual X server) the same start runs beside one without
# the alternative skin, both quit 1.5 s in: the warned one must end within a
# second of the other, whatever the window's own start and end cost on a
# busy machine.
set -eu
program=$1
skinc=$2
data=$3
backend=$4
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
cp -r "$data" "$work/plain"
cp -r "$data" "$work/program"
mkdir -p "$work/program/skins/alternative"
printf 'skin "Vocamo_0.90"\nsizes 240x320 320x240\n' >other.txt
"$skinc" other.txt "$work/program/skins/alternative/alternative.skin" >/dev/null

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Starts the program from a script on a device of its own; $! is its process.
start() {
  env DEVICE_BACKEND="$backend" DEVICE_CLOCK=real DEVICE_ROOT="$work/device-$1" DEVICE_SCRIPT="$work/$2" \
    DEVICE_PROGRAM_FOLDER="$work/$1" "$program" 2>"$work/errors-$1.txt" &
}
# Waits until the process has ended or the time (ms) has come; says which.
ended_by() {
  while [ "$(now_ms)" -lt "$2" ]; do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.02
  done
  ! kill -0 "$1" 2>/dev/null
}
fail() {
  kill "${warned:-}" "${plain:-}" 2>/dev/null || true
  cat "$work"/errors-*.txt
  echo "$*"
  exit 1
}
finished() {
  local status=0
  wait "$1" || status=$?
  [ "$status" = 0 ] || fail "$2 ended with status $status"
}

if [ "$backend" = headless ]; then
  printf 'wait 500\nscreenshot warning.png\nquit\n' >quit.script
  start program quit.script
  warned=$!
  # The screenshot is taken right before the quit: from then on, a second.
  for _ in $(seq 300); do
    [ -s warning.png ] && break
    kill -0 "$warned" 2>/dev/null || break
    sleep 0.1
  done
  [ -s warning.png ] || fail "no screenshot of the warning"
  quit_at=$(now_ms)
  ended_by "$warned" $((quit_at + 1000)) || fail "still running a second after the quit"
  took=$(($(now_ms) - quit_at))
  finished "$warned" "the warned start"
  # The warning showed on the recorder's message form, over the main form:
  # its dark caption bar.
  read -r r g b <<<"$(ffmpeg -loglevel error -i warning.png -vf "crop=1:1:200:100" -f rawvideo -pix_fmt rgb24 - |
    od -An -tu1 | xargs)"
  [ $((r + g + b)) -lt 400 ] || fail "warning.png: no warning shows ($r $g $b)"
  echo "ended $took ms after the quit during the warning"
else
  printf 'wait 1500\nquit\n' >quit.script
  start plain quit.script
  plain=$!
  start program quit.script
  warned=$!
  ended_by "$plain" $(($(now_ms) + 30000)) || fail "the start without a warning did not end on the quit"
  plain_end=$(now_ms)
  ended_by "$warned" $((plain_end + 1000)) || fail "still running a second after the start without a warning ended"
  took=$(($(now_ms) - plain_end))
  finished "$plain" "the start without a warning"
  finished "$warned" "the warned start"
  echo "in a window: ended at most $took ms after the same quit without a warning"
fi
if grep -qE "Snag|^script: " "$work"/errors-*.txt; then fail "a failure was reported"; fi
[ -s "$work/device-program/Program Files/Vocamo/Settings.xml" ] || fail "the settings were not written"
