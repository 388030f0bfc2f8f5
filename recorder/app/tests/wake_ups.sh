#!/usr/bin/env bash
# How often the recorder's threads are woken over a stretch of the virtual
# clock, headless: the idle main form, and a recording at 44.1 kHz mono MP3
# (the default format) with the form showing. A wake-up is a thread going to
# sleep and being woken again (the kernel's count of its voluntary context
# switches, summed over the program's threads, as GNU time reports it). On
# the virtual clock time moves only when the program waits, so what wakes it
# there is events (its timers, the sound buffers), whose number no speed or
# load of the machine changes: a program that polls is woken many times a
# second of its clock. Each state is measured as the difference of two runs
# that stay in it for different stretches, so the start and the end count
# for nothing. The wake-ups on the host's clock and the share of a core each
# state takes are the benchmark's goals (build/bench/vocamo_cpu_use.sh, run
# by hand).
# usage: wake_ups.sh PROGRAM IDLE_PER_SECOND RECORD_PER_SECOND
set -eu
program=$(realpath "$1")
idle_limit=$2
record_limit=$3
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -ac 1 -ar 44100 "$work/mic.wav"

# wake_ups NAME LINE...: the wake-ups of a run from a script of the LINEs
# (then a quit) on a device of its own.
wake_ups() {
  local name=$1 status=0
  shift
  printf '%s\n' "$@" quit >"$work/$name.script"
  /usr/bin/time -f %w -o "$work/$name.count" env DEVICE_BACKEND=headless DEVICE_CLOCK=virtual \
    DEVICE_ROOT="$work/$name" DEVICE_SCRIPT="$work/$name.script" DEVICE_MIC="$work/mic.wav" "$program" \
    2>"$work/$name.txt" &
  wait $! || status=$?
  if [ "$status" != 0 ] || grep -qE '^script: |Snag' "$work/$name.txt"; then
    cat "$work/$name.txt"
    echo "the $name run failed (status $status)" >&2
    exit 1
  fi
  tail -1 "$work/$name.count"
}
idle_short=$(wake_ups idle-short 'wait 1000')
idle_long=$(wake_ups idle-long 'wait 61000')
record_short=$(wake_ups record-short 'wait 500' 'softkey left' 'wait 2000')
record_long=$(wake_ups record-long 'wait 500' 'softkey left' 'wait 32000')
# A second of the clock, between the two runs of each state.
idle=$(((idle_long - idle_short) / 60))
record=$(((record_long - record_short) / 30))
[ -s "$work/record-long/My Documents/My Vocamo/memo001.mp3" ] || {
  echo "nothing was recorded"
  exit 1
}
echo "idle main form: $idle wake-ups a second; recording 44.1 kHz mono MP3: $record wake-ups a second"
if [ "$idle" -gt "$idle_limit" ] || [ "$record" -gt "$record_limit" ]; then
  echo "over the bounds: idle at most $idle_limit wake-ups a second, recording at most $record_limit"
  exit 1
fi
