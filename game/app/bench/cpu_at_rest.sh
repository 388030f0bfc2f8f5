#!/usr/bin/env bash
# Kestrune's processor use with a match at rest, on the real clock, as a
# share of one core: a practice match from Quick Play, the player aiming
# and nothing moving. It is measured twice: in a window (the desktop back
# end, on the desktop given by DISPLAY, else on an X server of its own,
# Xvfb, whose own use is shown beside it), and headless. Each is measured
# once the match has started (the message log says "Ready to Play") and
# the program has stayed under the limit for two seconds, or after half a
# minute of trying, over ten seconds of the time its threads ran (the
# scheduler's own count, which short runs of a few microseconds do not
# escape as they escape the clock ticks of user and system time). Beside
# the processor use it counts how often each of the program's threads went
# to sleep over the same seconds (its voluntary context switches): each is
# a wake-up, which costs more than its few instructions on a busy or
# virtual machine. Run by hand: build/bench/kestrune_cpu_use.sh.
# usage: cpu_at_rest.sh KESTRUNE [LIMIT_%]   (the goal: 2 % in a window)
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/without_processes.sh"
program=$(realpath "$1")
limit=${2:-2}
work=$(mktemp -d)
pid=
xpid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT

now() { date +%s.%N; }
# The time the threads of process $1 have run so far, in seconds.
cpu_of() {
  running "$1" || return 1
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f\n", s / 1e9 }'
}
# The sleeps of each thread of process $1 so far: "tid name sleeps" lines.
sleeps_of() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v t="${task##*/}" '/^Name:/ { n = $2 } /^voluntary_ctxt_switches:/ { print t, n, $2 }' "$task/status" \
      2>/dev/null || true
  done
}
# Percent of one core that the program (and the X server, when it is ours)
# used over the next $1 seconds: "program server". The wake-ups a second of
# the program's main thread and of each other thread that woke over those
# seconds go to $work/wakes.
use_over() {
  local c0 x0=0 t0 c1 x1=0 t1
  c0=$(cpu_of "$pid") || return 1
  [ -n "$xpid" ] && x0=$(cpu_of "$xpid")
  sleeps_of "$pid" >"$work/sleeps0"
  t0=$(now)
  sleep "$1"
  c1=$(cpu_of "$pid") || return 1
  [ -n "$xpid" ] && x1=$(cpu_of "$xpid")
  t1=$(now)
  sleeps_of "$pid" >"$work/sleeps1"
  local seconds
  seconds=$(echo "$t1 - $t0" | bc -l)
  awk -v s="$seconds" -v main="$pid" 'NR == FNR { was[$1] = $3; next }
    { n = ($3 - was[$1]) / s; total += n
      if ($1 != main && n == 0) next
      printf "%s%s %.1f", sep, ($1 == main ? "main" : $1 " (" $2 ")"), n; sep = ", " }
    END { printf "; all %.1f\n", total }' "$work/sleeps0" "$work/sleeps1" >"$work/wakes"
  echo "$(echo "($c1 - $c0) * 100 / ($t1 - $t0)" | bc -l) $(echo "($x1 - $x0) * 100 / ($t1 - $t0)" | bc -l)"
}
below() { (($(echo "$1 < $2" | bc -l))); }

# The splash and the copyright screen, the two welcome pages of a first
# start, the main menu's Quick Play, and its default match: practice alone.
cat >"$work/rest.script" <<'SCRIPT'
wait 7600
key 3
wait 300
key 3
wait 300
key down
wait 200
key enter
wait 500
key 3
wait 600000
SCRIPT

log() { iconv -f UTF-16LE -t UTF-8 "$1/My Documents/message.log" 2>/dev/null | tr -d '\r'; }

# measure BACKEND: sets result to "program server" once the match is at
# rest, and wakes to the wake-ups a second by thread.
result=
wakes=
measure() {
  local root="$work/$1" sample
  result=
  mkdir -p "$root"
  (
    export DEVICE_BACKEND="$1" DEVICE_CLOCK=real DEVICE_ROOT="$root" DEVICE_MESSAGE_LOG=on \
      DEVICE_SCRIPT="$work/rest.script"
    exec "$program"
  ) 2>"$work/$1.errors" &
  pid=$!
  for _ in $(seq 1 300); do
    log "$root" | grep -q "^Ready to Play$" && break
    running "$pid" || { cat "$work/$1.errors"; echo "Kestrune ($1) ended early" >&2; exit 1; }
    sleep 0.1
  done
  log "$root" | grep -q "^Ready to Play$" || { cat "$work/$1.errors"; echo "no match started ($1)" >&2; exit 1; }
  for _ in $(seq 1 15); do
    sample=$(use_over 2)
    if below "${sample%% *}" "$limit"; then
      result=$(use_over 10)
      break
    fi
  done
  [ -n "$result" ] || result=$(use_over 10)
  wakes=$(cat "$work/wakes")
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.errors" &
  xpid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.errors"; echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -1 "$work/display")"
fi
measure sdl
read -r window server <<<"$result"
window_wakes=$wakes
had_server=$xpid
if [ -n "$xpid" ]; then
  kill "$xpid"
  wait "$xpid" 2>/dev/null || true
  xpid=
fi
measure headless
read -r headless _ <<<"$result"
headless_wakes=$wakes

if [ -n "$had_server" ]; then
  printf 'a match at rest in a window: %.2f %% of a core (the X server %.2f %%); headless: %.2f %%\n' \
    "$window" "$server" "$headless"
else
  printf 'a match at rest in a window: %.2f %% of a core; headless: %.2f %%\n' "$window" "$headless"
fi
echo "wake-ups a second by thread, in a window: $window_wakes"
echo "wake-ups a second by thread, headless: $headless_wakes"
if ! below "$window" "$limit"; then
  echo "over the goal: a match at rest in a window under $limit % of a core"
  exit 1
fi
