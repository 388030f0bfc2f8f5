#!/usr/bin/env bash
# The recorder's use of the machine, headless on the real clock: the idle
# main form, and a recording at 44.1 kHz mono MP3 (the default format) with
# the form showing. In each state, over a stretch of wall time: the share of
# one core it takes (the process's user and system time, from /proc), how
# often its threads are woken (their voluntary context switches, summed) and
# the share of looks (every 20 ms) that find one of its threads running.
# Each state is waited for, not timed: idle is measured once the started
# program has had two seconds under the idle limit (a program that keeps
# working never gets there), the recording once its file grows. Run by hand
# on a quiet machine (build/bench/vocamo_cpu_use.sh) it holds the recorder to
# its goals: idle under 1 % of a core, woken at most 20 times a second;
# recording under 3 %, woken at most 200 times a second; each found running
# in under half the looks. All of it depends on the machine and its load:
# the tests count wake-ups on the virtual clock instead (tests/wake_ups.sh).
# usage: cpu_use.sh PROGRAM [IDLE_LIMIT_% RECORD_LIMIT_%]
set -eu
idle_limit=${2:-1}
record_limit=${3:-3}
idle_wake_limit=20
record_wake_limit=200
. "$(dirname "${BASH_SOURCE[0]}")/measured_states.sh"
states_scratch "$1"

ticks=$(getconf CLK_TCK)
now() { date +%s.%N; }
# User plus system time of the process, in seconds; the program ending
# before it is measured is a failure.
cpu() {
  awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$pid/stat" 2>/dev/null ||
    { cat "$work/errors.txt"; echo "the recorder ended early" >&2; kill -TERM $$; }
}
# The wake-ups of every thread of the program so far (of those alive now).
wake_ups() {
  cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
# Whether a thread of the program is running (or ready to) now.
running() {
  cat /proc/"$pid"/task/*/stat 2>/dev/null | awk '{ sub(/.*\) /, ""); if ($1 == "R") r = 1 } END { print r + 0 }'
}
# Percent of one core used over the next `seconds`.
use_over() {
  local c0 t0
  c0=$(cpu)
  t0=$(now)
  sleep "$1"
  echo "($(cpu) - $c0) * 100 / ($(now) - $t0)" | bc -l
}
# Over the next `seconds`: "PERCENT-OF-A-CORE WAKE-UPS-PER-SECOND RUNNING-PERCENT".
measure() {
  local c0 w0 t0 end looks=0 found=0
  c0=$(cpu)
  w0=$(wake_ups)
  t0=$(now)
  end=$(($(date +%s%N) + $1 * 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    looks=$((looks + 1))
    found=$((found + $(running)))
    sleep 0.02
  done
  echo "$(echo "($(cpu) - $c0) * 100 / ($(now) - $t0)" | bc -l) $((($(wake_ups) - w0) / $1)) $((found * 100 / looks))"
}
below() { (($(echo "$1 < $2" | bc -l))); }

# The idle main form: once started up, two seconds under the limit, then
# the four measured.
settled() { below "$(use_over 2)" "$idle_limit"; }
states_idle settled measure 4
[ -n "$idle" ] || { echo "the idle main form never stayed under $idle_limit % of a core for two seconds"; exit 1; }
# A recording, measured for four seconds.
states_recording measure 4
read -r idle_use idle_wakes idle_running <<<"$idle"
read -r record_use record_wakes record_running <<<"$recording"
printf 'idle main form: %.2f %% of a core, %d wake-ups a second, found running in %d %% of looks\n' \
  "$idle_use" "$idle_wakes" "$idle_running"
printf 'recording 44.1 kHz mono MP3: %.2f %% of a core, %d wake-ups a second, found running in %d %% of looks\n' \
  "$record_use" "$record_wakes" "$record_running"
if ! below "$idle_use" "$idle_limit" || ! below "$record_use" "$record_limit" ||
  [ "$idle_wakes" -gt "$idle_wake_limit" ] || [ "$record_wakes" -gt "$record_wake_limit" ] ||
  [ "$idle_running" -ge 50 ] || [ "$record_running" -ge 50 ]; then
  echo "over the goals: idle under $idle_limit % and at most $idle_wake_limit wake-ups a second," \
    "recording under $record_limit % and at most $record_wake_limit; each found running in under half the looks"
  exit 1
fi
