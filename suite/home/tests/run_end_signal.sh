#!/usr/bin/env bash
# The home screen asked to end by the desktop (SIGTERM of a logout, SIGHUP,
# SIGINT) ends as a close of its window does: with status 0 within LIMIT_MS
# of the signal, and with the registry its plug-ins write as their window
# goes byte for byte the one a quit leaves. Headless on the real clock, each
# on a device of its own.
#   run_end_signal.sh HOME [LIMIT_MS]
set -eu
program=$1
limit_ms=${2:-2000}
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# run WAY: quit, or a signal's name sent once the home screen shows.
run() {
  local way=$1 dir="$work/$1"
  mkdir -p "$dir"
  if [ "$way" = quit ]; then
    printf 'wait 1500\nquit\n' >"$dir/run.script"
  else
    printf 'wait 1500\nscreenshot %s\nwait 600000\n' "$dir/mark.png" >"$dir/run.script"
  fi
  env DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$dir/device" DEVICE_SCRIPT="$dir/run.script" \
    "$program" 2>"$dir/errors.txt" &
  local pid=$! started marked=""
  started=$(now_ms)
  while kill -0 "$pid" 2>/dev/null; do
    if [ $(($(now_ms) - started)) -gt 120000 ] || { [ -n "$marked" ] && [ $(($(now_ms) - marked)) -gt "$limit_ms" ]; }; then
      kill -9 "$pid" 2>/dev/null || true
      cat "$dir/errors.txt"
      echo "$way: the home screen did not end ${marked:+within $limit_ms ms of the signal}"
      exit 1
    fi
    if [ "$way" != quit ] && [ -z "$marked" ] && [ -s "$dir/mark.png" ]; then
      marked=$(now_ms)
      kill "-$way" "$pid"
    fi
    sleep 0.01
  done
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || {
    cat "$dir/errors.txt"
    echo "$way: the home screen ended with status $status"
    exit 1
  }
}

run quit
for signal in TERM HUP INT; do
  run "$signal"
  cmp "$work/quit/device/.runtime/registry.dat" "$work/$signal/device/.runtime/registry.dat" || {
    echo "SIG$signal: the registry differs from the one a quit leaves"
    exit 1
  }
  echo "SIG$signal: the registry is the one a quit leaves ($(stat -c %s "$work/$signal/device/.runtime/registry.dat") bytes)"
done
