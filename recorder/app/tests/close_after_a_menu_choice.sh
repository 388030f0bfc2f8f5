#!/usr/bin/env bash
# The recorder in a desktop window under a window manager, as a person uses
# it: a menu entry or a submenu's entry chosen with the keys (or the menu
# left open), idle or recording, then the window manager's close, soon or
# a little later; and every entry of the menu and its submenus chosen,
# idle, with the close at once. Every run ends with status 0, its settings
# (holding the choice) and its recording written, and no process is left
# running without a window. PART picks the table's part: the paths idle,
# the paths recording, or every entry (idle, recording, choices; all of
# them unless given), so that the parts run side by side.
# Runs under a virtual X server with a window manager
# (platform/tests/on_a_window_manager.sh).
#   close_after_a_menu_choice.sh PROGRAM [PART [ROUNDS]]
# ROUNDS (1 unless given) repeats the table, for a run by hand beside a
# load.
set -eu
program=$1
part=${2:-all}
rounds=${3:-1}
case $part in idle | recording | choices | all) ;; *)
  echo "usage: close_after_a_menu_choice.sh PROGRAM [idle|recording|choices|all [ROUNDS]]"
  exit 2
  ;;
esac
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# The keys after the window came up (F1 records, F2 opens the menu, whose
# first entry the menu highlights itself, and Right a submenu with its first
# entry highlighted), and what the settings hold after an idle run (an
# extended regular expression; the recording format is 1, the first
# start's, unless chosen). The menu: Refresh list, Screen off >, Recording
# format >, Language > (two languages), About, Exit.
paths=(
  'F2 Down Down Right Down Down Return| Format="2"' # Recording format > MP3, high quality
  'F2 Return| Format="1"'                           # the menu's first entry
  'F2 Down Down Right| Format="1"'                  # a submenu left open
  'F2 Escape| Format="1"'                           # the menu left
)
# Every other entry, chosen with the close at once. downs N: N Downs.
downs() {
  local k
  for ((k = 0; k < $1; k++)); do printf ' Down'; done
}
choices=()
for i in 0 1 2 3 4; do
  choices+=("F2 Down Right$(downs $i) Return| ScreenOff=\"$i\"")
done
for i in 0 1 3 4 5; do
  choices+=("F2 Down Down Right$(downs $i) Return| Format=\"$i\"")
done
for i in 0 1; do
  choices+=("F2 Down Down Down Right$(downs $i) Return| Language=\"[^\"]+\\.lng\"")
done
choices+=('F2 Up Up Return| Format="1"') # About: its box is up as the close comes
choices+=('F2 Up Return| Format="1"')    # Exit: the close may find the window gone
runs=0
# Sets $window to the first window the window manager lists for the
# process PID, if any.
listed_window() {
  local id pid
  window=""
  while read -r id _ pid _; do
    [ -n "$window" ] || [ "$pid" != "$1" ] || window=$id
  done < <(wmctrl -lp)
}
# One run: NAME STATE KEYS|FORMAT DELAY.
run() {
  local name=$1 state=$2 keys=${3%%|*} kept=${3#*|} delay=$4
  local root="$work/$name"
  mkdir -p "$root"
  DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_MIC=tone DEVICE_ROOT="$root" "$program" >"$root.out" 2>&1 &
  local pid=$! window="" started now
  now_ms started
  now=$started
  while [ -z "$window" ] && [ $((now - started)) -lt $((run_limit_s * 1000)) ]; do
    # The desktop library names its drivers as it makes the window, still
    # hidden: the window manager is asked only from then on.
    ! has_line '^platform: SDL video driver' "$root.out" || listed_window "$pid"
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
  # A choice that ends the program (Exit) may take its window away before
  # the last key's release reaches it: only that refusal is no failure.
  # shellcheck disable=SC2086 # one word a key
  if ! xdotool key --window "$window" --delay 30 $keys 2>"$root.keys"; then
    [[ $keys == *Return ]] && has_line BadWindow "$root.keys" || {
      cat "$root.keys"
      echo "$name: the keys could not be sent"
      exit 1
    }
  fi
  nap 0.03
  nap "$delay"
  # A choice that ended the program (Exit) leaves no window to close.
  wmctrl -i -c "$window" 2>/dev/null || true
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
  if [ "$state" = idle ] && ! has_line "$kept" "$settings"; then
    cat "$settings"
    echo "$name ($keys): the settings do not hold$kept"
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
    [ "$part" = all ] || [ "$part" = "$state" ] || continue
    for p in "${!paths[@]}"; do
      for delay in 0 0.2; do
        run "r$round-$state-$p-$delay" "$state" "${paths[$p]}" "$delay"
      done
    done
  done
  [ "$part" = all ] || [ "$part" = choices ] || continue
  for c in "${!choices[@]}"; do
    run "r$round-choice-$c" idle "${choices[$c]}" 0
  done
done
echo "$runs runs: each close after a menu choice ended the program, settings and recordings written"
