#!/usr/bin/env bash
# A quit while the start-up warning shows (an alternative skin of another
# version beside the default one) ends the program as a quit at any later
# time does, with the settings written.
#   quit_during_warning.sh PROGRAM OTHER_SKIN DATA_FOLDER headless|sdl [WAIT_MS]
# OTHER_SKIN is a compiled skin of another version, made by the build.
# The same start without the alternative skin runs beside it and gets the
# same quit WAIT_MS (default 2000) into its script, once the program has
# settled. Both must end; a limit of two minutes, many times what a start
# and its end take, only tells an end from a hang (a quit the warning
# swallowed). Headless, each script takes a screenshot right before its
# quit: the warned one shows the warning, the other the main form.
set -eu
program=$1
other_skin=$2
data=$3
backend=$4
wait_ms=${5:-2000}
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
cp -r "$data" "$work/plain"
cp -r "$data" "$work/warned"
mkdir -p "$work/warned/skins/alternative"
cp "$other_skin" "$work/warned/skins/alternative/alternative.skin"

fail() {
  cat "$work"/errors-*.txt 2>/dev/null || true
  echo "$*"
  exit 1
}
# Starts the program from its script on a device of its own.
start() {
  # Once settled, the warning shows, however long a busy machine took to
  # start the program.
  if [ "$backend" = headless ]; then
    printf 'wait %s\nsettle\nscreenshot %s.png\nquit\n' "$wait_ms" "$1" >"$1.script"
  else
    printf 'wait %s\nsettle\nquit\n' "$wait_ms" >"$1.script"
  fi
  env DEVICE_BACKEND="$backend" DEVICE_CLOCK=real DEVICE_ROOT="$work/device-$1" DEVICE_SCRIPT="$work/$1.script" \
    DEVICE_PROGRAM_FOLDER="$work/$1" "$program" 2>"$work/errors-$1.txt" &
  eval "pid_$1=$!"
}
start plain
start warned

started=$SECONDS
while running "$pid_plain" || running "$pid_warned"; do
  if [ $((SECONDS - started)) -gt 120 ]; then
    running "$pid_plain" && fail "the start without a warning did not end on its quit"
    fail "the warned start did not end on its quit"
  fi
  nap 0.05
done
for which in plain warned; do
  status=0
  eval "wait \$pid_$which" || status=$?
  [ "$status" = 0 ] || fail "the $which start ended with status $status"
done
if grep -qE "Snag|^script: " "$work"/errors-*.txt; then fail "a failure was reported"; fi
[ -s "$work/device-warned/Program Files/Vocamo/Settings.xml" ] || fail "the settings were not written"

if [ "$backend" = headless ]; then
  [ -s warned.png ] && [ -s plain.png ] || fail "no screenshot before a quit"
  # The warning showed on the recorder's message form, over the main form:
  # its dark caption bar, where the plain start shows its light list.
  [ "$(brightness warned.png 200 100)" -lt 400 ] || fail "warned.png: no warning shows"
  [ "$(brightness plain.png 200 100)" -gt 600 ] || fail "plain.png: the main form does not show"
fi
echo "the quit during the warning ended the program, with the settings written"
