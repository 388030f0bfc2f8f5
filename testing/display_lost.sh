#!/usr/bin/env bash
# A program in a desktop window that ends from outside ends as its close
# ends it: within LIMIT_MS of the end, with status 0, and with every file
# FILE (device paths, '/' between folders) byte for byte the one the close
# writes from the same state. The END is the X server's (lost: ended, as
# when a desktop session ends) or the window's (destroyed: another X client
# destroys it, as a tool or a window manager that destroys windows rather
# than asking does). Each run has a device of its own, on an X server with
# no window manager: the server's end, a server of its own, the close and the
# window's end one they share. The script's LINES ("\n" between commands)
# reach the state, then a settle and a screenshot mark it. One run then
# quits (the script's quit, the close), each other meets an END of ENDS
# (lost, destroyed, or both: "lost,destroyed").
# SETTINGs (NAME=VALUE) are given to the program's environment.
#   display_lost.sh [SETTING...] PROGRAM virtual|real LIMIT_MS ENDS LINES FILE...
set -eu
settings=()
while [[ $1 == *=* ]]; do
  settings+=("$1")
  shift
done
program=$1
clock=$2
limit_ms=$3
IFS=, read -r -a ends <<<"$4"
lines=$5
shift 5
for end in "${ends[@]}"; do
  case $end in lost | destroyed) ;; *) echo "display_lost.sh: an end is lost or destroyed, not $end" && exit 2 ;; esac
done
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

# The server of the runs that leave it running.
mkdir -p "$work/shared"
x_server "$work/shared" 1024x768x24
shared_server=$server
shared_display=$display

# run WAY (close, lost or destroyed): sets $took to the ms from the quit or
# the end to the program's end.
run() {
  local way=$1 dir="$work/$1"
  mkdir -p "$dir"
  {
    printf '%b\nsettle\nscreenshot %s\n' "$lines" "$dir/mark.png"
    if [ "$way" = close ]; then echo quit; else echo 'wait 600000'; fi
  } >"$dir/run.script"
  local server=$shared_server display=$shared_display started
  [ "$way" != lost ] || x_server "$dir" 1024x768x24
  now_ms started
  # Under the sanitizers the run whose display goes checks no leaks: the
  # leak check's tracer, stopping the threads the desktop library still
  # ends as the program exits, now and then crashes itself (status 1). The
  # close's run checks them.
  local leaks=()
  [ "$way" = close ] || leaks=(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
  env "${leaks[@]}" DISPLAY="$display" DEVICE_BACKEND=sdl DEVICE_CLOCK="$clock" DEVICE_ROOT="$dir/device" \
    DEVICE_SCRIPT="$dir/run.script" "${settings[@]}" "$program" >"$dir/errors.txt" 2>&1 &
  local pid=$! marked="" ended=""
  while [ -z "$ended" ]; do
    local t
    now_ms t
    if [ -z "$marked" ] && [ -s "$dir/mark.png" ]; then
      marked=$t
      if [ "$way" = lost ]; then
        x_server_end
      elif [ "$way" = destroyed ]; then
        destroy_window "$dir" "$pid"
      fi
    fi
    running "$pid" || ended=$t
    if [ -z "$ended" ]; then
      [ -n "$marked" ] || [ $((t - started)) -lt 120000 ] || fail "$way: the state was not reached in 120 s"
      [ -z "$marked" ] || [ $((t - marked)) -lt $((limit_ms * 5)) ] ||
        fail_running "$pid" "$way: still running $((t - marked)) ms after the end came"
      nap 0.01
    fi
  done
  local status=0
  wait "$pid" || status=$?
  [ -n "$marked" ] || fail "$way: ended with status $status before the state was reached"
  # The close's leak check has the same tracer, which crashed there too,
  # though more rarely: such a run goes again once.
  if [ "$status" != 0 ] && [ "$way" = close ] && [ -z "${again:-}" ] && leak_check_crashed "$dir/errors.txt"; then
    rm -rf "$dir"
    again=1
    run close
    return
  fi
  [ "$status" = 0 ] || fail "$way: ended with status $status"
  took=$((ended - marked))
  [ "$took" -le "$limit_ms" ] || fail "$way: ended $took ms after the end came"
  ! has_line '^script: |Sanitizer|runtime error' "$dir/errors.txt" || fail "$way: a failure was reported"
  [ "$way" != lost ] || x_server_end
}

# destroy_window DIR PID: another X client destroys every window of the
# program PID on $display (the desktop library names its process on its
# windows).
destroy_window() {
  local window windows
  windows=$(DISPLAY=$display xdotool search --pid "$2" 2>>"$1/destroy.txt") ||
    fail "destroyed: no window of the program found"
  for window in $windows; do
    DISPLAY=$display xdotool windowclose "$window" 2>>"$1/destroy.txt" || true
  done
}

run close
closed=$took
for end in "${ends[@]}"; do
  run "$end"
  for file in "$@"; do
    [ -f "$work/close/device/$file" ] || fail "the close wrote no $file"
    cmp -s "$work/close/device/$file" "$work/$end/device/$file" ||
      fail "$end: $file differs from the one the close writes ($(stat -c %s "$work/$end/device/$file" 2>/dev/null || echo no file) bytes against $(stat -c %s "$work/close/device/$file"))"
  done
  echo "$end: ended $took ms after the end came (the close: $closed ms), $# files as the close writes them"
done
x_server_end "$shared_server"
