#!/usr/bin/env bash
# The home screen asked to end (a script's quit, as the window's close, or
# SIGTERM) while Sweepkit, opened by the setup program, empties a "\Temp" of
# 30,000 files: the clean stops between two files and the home screen ends
# with status 0, leaving files undeleted (the whole clean would delete them
# all, taking seconds), each of them whole, and everything outside "\Temp"
# as it was. That the end came in time shows in the files left; the only
# limit on it tells an end from a hang.
#
# On a busy machine the script or this test can be held off the processor
# until a clean has run out before the end is even asked; such a run shows
# nothing, so it is run again with twice the files. An end that waits for
# the clean runs every clean to its end and still fails.
#   run_clean_ending.sh HOME QUORVIST
set -u
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../../../testing/run_headless.sh"
. "$here/home_with_setup.sh"
headless_scratch
home=$1 quorvist=$2

# Runs one end of the given way during a clean of $2 files; sets $left,
# $whole, $status and $took.
clean_and_end() {
  local way=$1 files=$2
  # A run before this one leaves its marks, which would start the setup
  # program or the signal too soon.
  rm -rf "$work/device" "$work/$way".*
  mkdir -p "$work/device/Temp/deep" "$work/device/My Documents"
  (
    cd "$work/device/Temp" || exit 1
    for i in $(seq "$files"); do printf 'ten bytes!' >"f$i.tmp"; done
    printf 'ten bytes!' >deep/below.tmp
  )
  printf 'mine' >"$work/device/My Documents/letter.txt"
  # The clean starts with the menu bar's left key ("Clean").
  if [ "$way" = quit ]; then
    printf 'front Dialog\nsoftkey left\nquit\n' >"$work/$way.script"
    home_with_setup "$home" "$quorvist" 6 "$way"
  else
    printf 'front Dialog\nsoftkey left\nscreenshot %s\nwait 600000\n' "$work/$way.mark.png" >"$work/$way.script"
    home_with_setup "$home" "$quorvist" 6 "$way" "$way"
  fi
  left=$(find "$work/device/Temp" -type f | wc -l)
  whole=$(find "$work/device/Temp" -type f -size 10c | wc -l)
}

for way in quit TERM; do
  files=30000
  for attempt in 1 2 3; do
    clean_and_end "$way" "$files"
    [ "$status" = 0 ] && [ "$left" = 0 ] || break
    echo "$way: the clean of $((files + 1)) files ran to its end; again with twice the files"
    files=$((files * 2))
  done
  problem=""
  if [ "$status" != 0 ]; then
    problem="the home screen ended with status $status"
  elif [ "$left" = 0 ]; then
    problem="the clean ran to its end: the end waited for it"
  elif [ "$left" != "$whole" ]; then
    problem="$((left - whole)) files are not whole"
  elif [ "$(cat "$work/device/My Documents/letter.txt")" != mine ]; then
    problem="a file outside \\Temp changed"
  fi
  if [ -n "$problem" ]; then
    echo "$way: $problem"
    cat "$work/$way.err"
    exit 1
  fi
  echo "$way: ended in $took ms with $left of $((files + 1)) files left, each whole"
done
