#!/usr/bin/env bash
# The recorder's processor use, headless on the real clock, as a share of
# one core: the idle main form, and a recording at 44.1 kHz mono MP3 (the
# default format) with the form showing. The process's user and system time
# (from /proc) is sampled over a stretch of wall time in each state, and
# each state is waited for, not timed: idle is measured once the started
# program has had two seconds under the idle limit (a program that keeps
# working never gets there), the recording once its file grows. Run by
# hand on a quiet machine (build/bench/vocamo_cpu_use.sh) it holds the
# recorder to its goals, 1 % and 3 %. A share of a core depends on the
# machine and its load: the tests count wake-ups instead (tests/wake_ups.sh).
# usage: cpu_use.sh PROGRAM [IDLE_LIMIT_% RECORD_LIMIT_%]
set -eu
idle_limit=${2:-1}
record_limit=${3:-3}
. "$(dirname "${BASH_SOURCE[0]}")/../tests/measured_states.sh"
states_scratch "$1"

ticks=$(getconf CLK_TCK)
now() { date +%s.%N; }
# User plus system time of the process, in seconds; the program ending
# before it is measured is a failure.
cpu() {
  awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$pid/stat" 2>/dev/null ||
    { cat "$work/errors.txt"; echo "the recorder ended early" >&2; kill -TERM $$; }
}
# Percent of one core used over the next `seconds`.
use_over() {
  local c0 t0
  c0=$(cpu)
  t0=$(now)
  sleep "$1"
  echo "($(cpu) - $c0) * 100 / ($(now) - $t0)" | bc -l
}
below() { (($(echo "$1 < $2" | bc -l))); }

# The idle main form: once started up, two seconds under the limit, then
# the four measured.
settled() { below "$(use_over 2)" "$idle_limit"; }
states_idle settled use_over 4
[ -n "$idle" ] || { echo "the idle main form never stayed under $idle_limit % of a core for two seconds"; exit 1; }
# A recording, measured for four seconds.
states_recording use_over 4
printf 'idle main form: %.2f %% of a core; recording 44.1 kHz mono MP3: %.2f %% of a core\n' "$idle" "$recording"
if ! below "$idle" "$idle_limit" || ! below "$recording" "$record_limit"; then
  echo "over the limits: idle under $idle_limit %, recording under $record_limit %"
  exit 1
fi
