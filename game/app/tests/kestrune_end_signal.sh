#!/usr/bin/env bash
# Kestrune asked to end by the desktop in the middle of a quick-play match
# (SIGTERM of a logout, SIGHUP, SIGINT) ends as its window's close ends it:
# with status 0, the match saved, and the same saves the close writes.
# Headless on the virtual clock from a first start: the welcome pages,
# Quick Play against the room champion, the match begun and the stick
# pulled back; then the close (the script's quit) on one device, and the
# signal on another. The script holds the match until the signal ends the
# program ("wait end"), so the signal always finds it running, however the
# clock moves and however busy the machine is.
#   kestrune_end_signal.sh KESTRUNE TERM|HUP|INT
set -eu
program=$(realpath "$1")
signal=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
fail() {
  echo "$1"
  cat "$work"/*/errors.txt 2>/dev/null | tail -20
  exit 1
}

# run WAY: the match left by the way (quit, or a signal's name) on a device of
# its own, $work/WAY/device.
run() {
  local way=$1 dir="$work/$1"
  mkdir -p "$dir"
  {
    printf 'wait 7500\nkey 3\nwait 300\nkey 3\nwait 300\nkey down\nwait 200\nkey enter\nwait 500\n'
    printf 'key right\nkey right\nkey right\nkey down\nkey down\nkey down\nkey left\nkey left\nkey left\nkey left\n'
    printf 'wait 300\nkey 3\nwait 5500\nkeydown softkey2\nwait 1000\nkeyup softkey2\nwait 300\n'
    if [ "$way" = quit ]; then
      echo quit
    else
      printf 'screenshot %s\nwait end\n' "$dir/mark.png"
    fi
  } >"$dir/run.script"
  (
    cd "$dir"
    export DEVICE_BACKEND=headless DEVICE_CLOCK=virtual DEVICE_MESSAGE_LOG=on DEVICE_ROOT="$dir/device" \
      DEVICE_SCRIPT="$dir/run.script"
    exec "$program" 2>"$dir/errors.txt"
  ) &
  local pid=$! started=$SECONDS signalled=
  # A limit that only tells a hang: a run takes seconds.
  while running "$pid"; do
    [ $((SECONDS - started)) -lt 240 ] || fail "$way: the run did not end${signalled:+ after the signal}"
    if [ "$way" != quit ] && [ -z "$signalled" ] && [ -s "$dir/mark.png" ]; then
      kill "-$way" "$pid"
      signalled=1
    fi
    nap 0.05
  done
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$way: Kestrune ended with status $status"
  [ "$way" = quit ] || [ -n "$signalled" ] || fail "$way: ended before the signal"
  iconv -f UTF-16LE -t UTF-8 "$dir/device/My Documents/message.log" | tr -d '\r' | grep -q "^Saving current game$" ||
    fail "$way: the match on screen was not saved"
}

run quit
closed="$work/quit/device/My Documents"
[ "$(stat -c %s "$closed/ksQPSave.usr")" = 2892 ] || fail "the close did not save the match"
run "$signal"
docs="$work/$signal/device/My Documents"
# The match's save holds the moment it was left; the others are the close's.
[ "$(stat -c %s "$docs/ksQPSave.usr" 2>/dev/null)" = 2892 ] || fail "$signal: no quick-play save of 2892 bytes"
[ "$(od -An -tx4 -N4 "$docs/ksQPSave.usr" | tr -d ' ')" = 00101010 ] || fail "$signal: the quick-play save has no marker"
for file in ksPlayers.dat ksPref.dat ksCareers.dat; do
  cmp -s "$closed/$file" "$docs/$file" || fail "$signal: $file differs from the one the close wrote"
done
echo "SIG$signal: the match saved and the saves the close writes written"
