#!/usr/bin/env bash
# The recorder in a desktop window under a window manager, as a person uses
# it: a menu entry or a submenu's entry chosen with the keys (or the menu
# left open), idle or recording, then the window manager's close, soon or
# a little later. Every run ends with status 0, its settings and its
# recording written, and no process is left running without a window.
# Runs under a virtual X server with a window manager
# (platform/tests/on_a_window_manager.sh).
#   close_after_a_menu_choice.sh PROGRAM [ROUNDS]
# ROUNDS (1 unless given) repeats the whole table, for a run by hand beside
# a load.
set -eu
program=$1
rounds=${2:-1}
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# The keys after the window came up (F1 records, F2 opens the menu, whose
# first entry the menu highlights itself), and the recording format the
# settings keep after an idle run (1, the first start's, unless chosen).
paths=(
  "F2 Down Down Right Down Down Return|2" # Recording format > MP3, high quality
  "F2 Return|1"                           # the menu's first entry
  "F2 Down Down Right|1"                  # a submenu left open
  "F2 Escape|1"                           # the menu left
)
runs=0
# One run: NAME STATE KEYS|FORMAT DELAY.
run() {
  local name=$1 state=$2 keys=${3%|*} format=${3#*|} delay=$4
  local root="$work/$name"
  mkdir -p "$root"
  env DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_MIC=tone DEVICE_ROOT="$root" "$program" >"$root.out" 2>&1 &
  local pid=$! window="" started now
  now_ms started
  now=$started
  while [ -z "$window" ] && [ $((now - started)) -lt $((run_limit_s * 1000)) ]; do
    window=$(wmctrl -lp | awk -v p="$pid" '$3 == p { print $1; exit }')
    [ -n "$window" ] || nap 0.05
    now_ms now
  done
  [ -n "$window" ] || {
    cat "$root.out"
    echo "$name: no window came up"
    exit 1
  }
  nap 0.5
  if [ "$state" = recording ]; then
    xdotool key --window "$window" F1
    nap 1
  fi
  for key in $keys; do
    xdotool key --window "$window" "$key"
    nap 0.03
  done
  nap "$delay"
  wmctrl -i -c "$window"
  now_ms started
  now=$started
  while running "$pid" && [ $((now - started)) -lt $((run_limit_s * 1000)) ]; do
    nap 0.02
    now_ms now
  done
  if running "$pid"; then
    local shown="window gone"
    wmctrl -lp | awk -v p="$pid" '$3 == p { found = 1 } END { exit !found }' && shown="window still up"
    kill -KILL "$pid"
    wait "$pid" || true
    cat "$root.out"
    echo "$name: the close did not end the program ($shown)"
    exit 1
  fi
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || {
    cat "$root.out"
    echo "$name: ended with status $status"
    exit 1
  }
  local settings="$root/Program Files/Vocamo/Settings.xml"
  [ -s "$settings" ] || {
    echo "$name: no settings written"
    exit 1
  }
  if [ "$state" = idle ] && ! grep -q " Format=\"$format\"" "$settings"; then
    cat "$settings"
    echo "$name: the settings do not keep recording format $format"
    exit 1
  fi
  if [ "$state" = recording ] && [ -z "$(find "$root" -type f \( -name '*.wav' -o -name '*.mp3' \) -size +0)" ]; then
    echo "$name: no recording written"
    exit 1
  fi
  runs=$((runs + 1))
}

for round in $(seq "$rounds"); do
  for state in idle recording; do
    for p in "${!paths[@]}"; do
      for delay in 0 0.2; do
        run "r$round-$state-$p-$delay" "$state" "${paths[$p]}" "$delay"
      done
    done
  done
done
echo "$runs runs: each close after a menu choice ended the program, settings and recordings written"
