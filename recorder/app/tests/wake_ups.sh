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
# started program has had a second under the idle bound and mostly asleep,
# the recording once its file grows. The share of a core each takes is the
# benchmark's goal (build/bench/vocamo_cpu_use.sh, run by hand). A
# recording does real work: under the sanitizers, on a loaded machine, its
# encoder is found running (or waiting for a processor) in about half the
# looks, so there it is only held below RECORD_RUNNING_PERCENT (a spin is
# found running in every look).
# usage: wake_ups.sh PROGRAM IDLE_PER_SECOND RECORD_PER_SECOND [RECORD_RUNNING_PERCENT]
set -eu
idle_limit=$2
record_limit=$3
record_running_limit=${4:-50}
. "$(dirname "${BASH_SOURCE[0]}")/measured_states.sh"
states_scratch "$1"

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
# The idle main form: once started up, a second under the bound and found
# running in under half the looks (a start still busy on a loaded machine
# is woken seldom but runs), then the four measured. (The thread that looks
# at the program is the test's; a look that finds one of the program's
# threads running is counted.)
settled() {
  local rate share
  read -r rate share < <(measure 1)
  [ "$rate" -le "$idle_limit" ] && [ "$share" -lt 50 ]
}
states_idle settled measure 4
[ -n "$idle" ] || {
  echo "the idle main form was never woken at most $idle_limit times a second, and found running in under half the looks, for a second"
  exit 1
}
# A recording, measured for four seconds.
states_recording measure 4
read -r idle_rate idle_running <<<"$idle"
read -r record_rate record_running <<<"$recording"
echo "idle main form: $idle_rate wake-ups a second, found running in $idle_running % of looks;" \
  "recording 44.1 kHz mono MP3: $record_rate wake-ups a second, found running in $record_running % of looks"
if [ "$idle_rate" -gt "$idle_limit" ] || [ "$record_rate" -gt "$record_limit" ] || [ "$idle_running" -ge 50 ] ||
  [ "$record_running" -ge "$record_running_limit" ]; then
  echo "over the bounds: idle at most $idle_limit wake-ups a second, recording at most $record_limit;" \
    "idle found running in under half the looks, recording in under $record_running_limit %"
  exit 1
fi
