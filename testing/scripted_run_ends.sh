#!/usr/bin/env bash
# A scripted run ends on its own, with the status it should, headless or in
# a desktop window, whatever its script leaves open: a popup opening as a
# command failed, a message box waiting for its answer. Each screenshot
# check reads one pixel of a picture the script took.
#   scripted_run_ends.sh PROGRAM headless|sdl virtual|real 0|fail SCRIPT
#                        [--recording] [SHOT X Y white|other]...
# SCRIPT is the script's text ("\n" between commands); SHOT names are
# relative to the scratch folder, where the run starts. --recording puts a
# one-second WAV tone in the device's recordings folder first.
set -eu
program=$1
backend=$2
clock=$3
expected=$4
script=$5
shift 5
. "$(dirname "${BASH_SOURCE[0]}")/run_headless.sh"
headless_scratch
printf '%b' "$script" >run.script
if [ "${1:-}" = --recording ]; then
  shift
  mkdir -p "device/My Documents/My Vocamo"
  sox -n -r 22050 -c 1 -b 16 "device/My Documents/My Vocamo/tone.wav" synth 1 sine 440
fi

env DEVICE_BACKEND="$backend" DEVICE_CLOCK="$clock" DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/run.script" \
  "$program" 2>errors.txt &
pid=$!
# A limit that only tells an end from a hang: a run takes seconds.
started=$SECONDS
while running "$pid" && [ $((SECONDS - started)) -lt 180 ]; do
  nap 0.1
done
if running "$pid"; then
  kill -9 "$pid"
  cat errors.txt
  echo "the run was still going $((SECONDS - started)) s after its start"
  exit 1
fi
status=0
wait "$pid" || status=$?
if [ "$expected" = fail ]; then
  [ "$status" != 0 ] || { cat errors.txt; echo "the run ended with status 0 though its script failed"; exit 1; }
  grep -q "^script: the run failed" errors.txt || { cat errors.txt; echo "no word of the failed script"; exit 1; }
else
  [ "$status" = "$expected" ] || { cat errors.txt; echo "the run ended with status $status"; exit 1; }
fi

while [ $# -ge 4 ]; do
  shot=$1 x=$2 y=$3 want=$4
  shift 4
  [ -s "$shot" ] || { cat errors.txt; echo "no screenshot $shot"; exit 1; }
  rgb=$(pixel "$shot" "$x" "$y" || true)
  if [ "$want" = white ]; then
    [ "$rgb" = "255 255 255" ] || { echo "$shot at $x,$y: $rgb, not white"; exit 1; }
  else
    [ "$rgb" != "255 255 255" ] || { echo "$shot at $x,$y: white"; exit 1; }
  fi
done
echo "ended with status $status"
