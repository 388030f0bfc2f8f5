#!/usr/bin/env bash
# A program asked to end by the desktop's SIGTERM at the edges of its life
# ends with status 0, within LIMIT_MS of the last signal, on the backend
# given (sdl: a desktop window, on the X server DISPLAY names):
#   start         one SIGTERM 0.05 s after the start, while the program
#                 starts (its window opening); not before the program runs
#                 its own code (its device folder is made), as no process
#                 can take a signal while the system still loads it
#   start_twice   the same, and a second SIGTERM 0.3 s after the first
#   running_twice one SIGTERM once the program has settled, a second 0.3 s
#                 later, which may come as the program ends
# Right before its first SIGTERM each run is sent SIGPIPE, as a write to a
# connection whose other end went (the display's, say) raises it: the
# program takes no notice of it. Each run has a device of its own and the
# host's clock; a script marks the moment the program has settled.
#   end_signal_edges.sh PROGRAM headless|sdl LIMIT_MS
set -eu
program=$1
backend=$2
limit_ms=$3
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

# run CASE: sets $took to the ms from the last signal to the end.
run() {
  local case=$1 dir="$work/$1"
  mkdir -p "$dir"
  printf 'settle\nscreenshot %s\nwait 600000\n' "$dir/mark.png" >"$dir/run.script"
  env DEVICE_BACKEND="$backend" DEVICE_CLOCK=real DEVICE_ROOT="$dir/device" DEVICE_SCRIPT="$dir/run.script" \
    "$program" >"$work/errors.txt" 2>&1 &
  pid=$!
  local started last="" t
  now_ms started
  if [ "$case" = running_twice ]; then
    until [ -s "$dir/mark.png" ]; do
      running "$pid" || fail "$case: ended before it settled"
      now_ms now && [ $((now - started)) -lt 120000 ] || fail "$case: did not settle in 120 s"
      nap 0.01
    done
  else
    nap 0.05
    until [ -d "$dir/device" ]; do
      running "$pid" || fail "$case: ended before it started"
      now_ms now && [ $((now - started)) -lt 120000 ] || fail "$case: did not start in 120 s"
      nap 0.005
    done
  fi
  kill -PIPE "$pid"
  kill -TERM "$pid"
  now_ms last
  if [ "$case" != start ]; then
    nap 0.3
    # Ended already: the second signal finds nothing.
    if kill -TERM "$pid" 2>/dev/null; then now_ms last; fi
  fi
  while running "$pid"; do
    now_ms t
    [ $((t - last)) -lt $((limit_ms * 5)) ] || fail_running "$pid" "$case: still running $((t - last)) ms after the signal"
    nap 0.01
  done
  now_ms t
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$case: ended with status $status"
  took=$((t - last))
  [ "$took" -le "$limit_ms" ] || fail "$case: ended $took ms after the signal"
  ! grep -qE '^script: |Sanitizer|runtime error' "$work/errors.txt" || fail "$case: a failure was reported"
}

for case in start start_twice running_twice; do
  run "$case"
  echo "$case: status 0, $took ms after the last signal"
done
