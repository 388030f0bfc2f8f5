#!/usr/bin/env bash
# A FIFO where a plug-in's library should be (the device's own
# "\Windows\Tessivo.dll", over the installed one) is no library: the home
# screen leaves that plug-in out and shows its screen as it shows it when the
# library is missing (a link to nothing in its place). The library's open
# would have waited for a writer for good: each run has $run_limit_s
# seconds, many times what it takes, to tell an end from that hang. The
# home screen names the plug-in it could not load, and says nothing of one
# whose library is missing.
set -u
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# run NAME: the home screen headless on a device of its own ($work/NAME),
# its script's screenshot NAME.png, stopped after $run_limit_s seconds;
# fails when it did not end well or wrote no screenshot.
run() {
  headless_limited "$program" "$1" "$run_limit_s" "wait 500" "screenshot $work/$1.png"
  [ -s "$work/$1.png" ] || {
    echo "$1: no screenshot"
    cat "$work/$1.out"
    exit 1
  }
}

mkdir -p "$work/installed/Windows" "$work/missing/Windows" "$work/fifo/Windows"
run installed
ln -s "$work/nowhere/Tessivo.dll" "$work/missing/Windows/Tessivo.dll"
run missing
cmp -s "$work/installed.png" "$work/missing.png" && {
  echo "the screen with the launcher bar looks as the one without it"
  exit 1
}

mkfifo "$work/fifo/Windows/Tessivo.dll"
run fifo
cmp -s "$work/fifo.png" "$work/missing.png" || {
  echo "the screen with a FIFO for the library is not the one with the library missing"
  exit 1
}
said="Home: The plug-in Tessivo.dll could not be loaded: its file is a folder or no regular file."
grep -qF "$said" "$work/fifo.out" || {
  echo "nothing named the plug-in that could not be loaded:"
  cat "$work/fifo.out"
  exit 1
}
grep -q "could not be loaded" "$work/missing.out" && {
  echo "a missing library was said to be in the wrong form:"
  cat "$work/missing.out"
  exit 1
}
[ -p "$work/fifo/Windows/Tessivo.dll" ] || {
  echo "the FIFO was replaced"
  exit 1
}
echo "the home screen left the plug-in out and showed its screen"
