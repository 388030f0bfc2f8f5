#!/usr/bin/env bash
# The home screen asked to end by the desktop (SIGTERM of a logout, SIGHUP,
# SIGINT) ends as a close of its window does: with status 0, and with the
# registry its plug-ins write as their window goes byte for byte the one a
# quit leaves. Headless on the real clock, each on a device of its own; the
# script holds the home screen until the signal ends it ("wait end").
#   run_end_signal.sh HOME
set -eu
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# run WAY: quit, or a signal's name sent once the home screen shows.
run() {
  local way=$1 dir="$work/$1"
  mkdir -p "$dir"
  if [ "$way" = quit ]; then
    printf 'wait 1500\nsettle\nquit\n' >"$dir/run.script"
  else
    printf 'wait 1500\nsettle\nscreenshot %s\nwait end\n' "$dir/mark.png" >"$dir/run.script"
  fi
  env DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$dir/device" DEVICE_SCRIPT="$dir/run.script" \
    "$program" 2>"$dir/errors.txt" &
  local pid=$! started=$SECONDS signalled=
  while running "$pid"; do
    # A limit that only tells a hang: a run takes seconds.
    if [ $((SECONDS - started)) -gt 120 ]; then
      cat "$dir/errors.txt"
      echo "$way: the home screen did not end${signalled:+ after the signal}"
      exit 1
    fi
    if [ "$way" != quit ] && [ -z "$signalled" ] && [ -s "$dir/mark.png" ]; then
      kill "-$way" "$pid"
      signalled=1
    fi
    nap 0.05
  done
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || {
    cat "$dir/errors.txt"
    echo "$way: the home screen ended with status $status"
    exit 1
  }
  [ "$way" = quit ] || [ -n "$signalled" ] || {
    cat "$dir/errors.txt"
    echo "$way: the home screen ended before the signal"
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
