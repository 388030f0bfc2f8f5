#!/usr/bin/env bash
# How often the recorder's threads are woken, headless on the real clock:
# the idle main form, and a recording at 44.1 kHz mono MP3 (the default
# format) with the form showing. A wake-up is a thread going to sleep and
# being woken again (the kernel's count of its voluntary context switches,
# summed over the program's threads); besides, every 20 ms the threads are
# looked at, and the share of looks that find one running is taken. Neither
# depends on the machine's speed or load, as a share of a core does: a
# program that polls is woken many times a second, one that spins is found
# running. Each state is waited for, not timed: idle is measured once the
# started program has had a second under the idle bound, the recording once
# its file grows. The share of a core each takes is the benchmark's goal
# (build/bench/vocamo_cpu_use.sh, run by hand).
# usage: wake_ups.sh PROGRAM IDLE_PER_SECOND RECORD_PER_SECOND
set -eu
program=$(realpath "$1")
idle_limit=$2
record_limit=$3
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -ac 1 -ar 44100 "$work/mic.wav"

# The wake-ups of every thread of the program so far (of those alive now);
# the program ending before it is measured is a failure.
wake_ups() {
  [ -d "/proc/$pid/task" ] || { cat "$work/errors.txt"; echo "the recorder ended early" >&2; kill -TERM $$; }
  cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
# Whether a thread of the program is running (or ready to) now.
running() {
  cat /proc/"$pid"/task/*/stat 2>/dev/null | awk '{ sub(/.*\) /, ""); if ($1 == "R") r = 1 } END { print r + 0 }'
}
# Over the next `seconds`: "WAKE-UPS-PER-SECOND RUNNING-PERCENT".
measure() {
  local w0 looks=0 found=0 end
  w0=$(wake_ups)
  end=$(($(date +%s%N) + $1 * 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    looks=$((looks + 1))
    found=$((found + $(running)))
    sleep 0.02
  done
  echo "$((($(wake_ups) - w0) / $1)) $((found * 100 / looks))"
}
start() {  # SCRIPT DEVICE
  (
    export DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$2" DEVICE_SCRIPT="$1" DEVICE_MIC="$work/mic.wav"
    exec "$program"
  ) 2>"$work/errors.txt" &
  pid=$!
}

# The idle main form: once started up, a second under the bound, then the
# four measured. (The thread that looks at the program is the test's; a
# look that finds one of the program's threads running is counted.)
printf 'wait 600000\n' >idle.script
start "$work/idle.script" "$work/idle"
idle=
for _ in $(seq 1 30); do
  read -r rate _ < <(measure 1)
  if [ "$rate" -le "$idle_limit" ]; then
    idle=$(measure 4)
    break
  fi
done
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ -n "$idle" ] || { echo "the idle main form was never woken at most $idle_limit times a second for a second"; exit 1; }

# A recording: started with the left soft key (taken whenever the form is
# ready), measured once its file has a second of sound, stopped by the
# script after twelve seconds.
printf 'wait 500\nsoftkey left\nwait 12000\nsoftkey left\nwait 500\n' >record.script
start "$work/record.script" "$work/record"
file=
for _ in $(seq 1 600); do
  file=$(find "$work/record" -iname 'memo001.mp3' -size +8k 2>/dev/null | head -1)
  [ -n "$file" ] && break
  sleep 0.05
done
[ -n "$file" ] || { cat "$work/errors.txt"; echo "no recording started"; exit 1; }
before=$(stat -c %s "$file")
recording=$(measure 4)
[ "$(stat -c %s "$file")" -gt "$before" ] || { echo "the recording stopped while it was measured"; exit 1; }
wait "$pid" || { cat "$work/errors.txt"; exit 1; }
pid=
read -r idle_rate idle_running <<<"$idle"
read -r record_rate record_running <<<"$recording"
echo "idle main form: $idle_rate wake-ups a second, found running in $idle_running % of looks;" \
  "recording 44.1 kHz mono MP3: $record_rate wake-ups a second, found running in $record_running % of looks"
if [ "$idle_rate" -gt "$idle_limit" ] || [ "$record_rate" -gt "$record_limit" ] || [ "$idle_running" -ge 50 ] ||
  [ "$record_running" -ge 50 ]; then
  echo "over the bounds: idle at most $idle_limit wake-ups a second, recording at most $record_limit," \
    "each found running in under half the looks"
  exit 1
fi
