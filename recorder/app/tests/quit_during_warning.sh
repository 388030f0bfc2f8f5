#!/usr/bin/env bash
# A quit while the start-up warning shows (an alternative skin of another
# version beside the default one) ends the program as a quit at any later
# time does, with the settings written.
#   quit_during_warning.sh PROGRAM OTHER_SKIN DATA_FOLDER headless|sdl [WAIT_MS]
# OTHER_SKIN is a compiled skin of another version, made by the build.
# The same start without the alternative skin runs beside it and gets the
# same quit WAIT_MS (default 2000) into its script. The warned one must be
# gone within a second of the time the other took to end after its quit,
# or twice that time where the program's own end is slower than a second
# (the sanitizer build, a desktop window on a busy machine); one that does
# not end at all fails. Headless, each script takes a screenshot right
# before its quit: it shows the warning and marks the quit's moment. In a
# window, the quit's moment is the start plus WAIT_MS.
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

now_ms() { echo $(($(date +%s%N) / 1000000)); }
fail() {
  kill "${pid_plain:-}" "${pid_warned:-}" 2>/dev/null || true
  cat "$work"/errors-*.txt 2>/dev/null || true
  echo "$*"
  exit 1
}
# Starts the program from its script on a device of its own.
start() {
  if [ "$backend" = headless ]; then
    printf 'wait %s\nscreenshot %s.png\nquit\n' "$wait_ms" "$1" >"$1.script"
  else
    printf 'wait %s\nquit\n' "$wait_ms" >"$1.script"
  fi
  env DEVICE_BACKEND="$backend" DEVICE_CLOCK=real DEVICE_ROOT="$work/device-$1" DEVICE_SCRIPT="$work/$1.script" \
    DEVICE_PROGRAM_FOLDER="$work/$1" "$program" 2>"$work/errors-$1.txt" &
  eval "pid_$1=$!"
}
started=$(now_ms)
start plain
start warned

# The moment of each quit (the screenshot before it, headless; the script's
# wait from the start, in a window) and of each end, polled together.
deadline=$((started + 120000))
quit_plain="" quit_warned="" end_plain="" end_warned=""
if [ "$backend" != headless ]; then
  quit_plain=$((started + wait_ms))
  quit_warned=$quit_plain
fi
while [ -z "$end_plain" ] || [ -z "$end_warned" ]; do
  t=$(now_ms)
  [ "$t" -lt "$deadline" ] || break
  for which in plain warned; do
    eval "pid=\$pid_$which quit=\$quit_$which end=\$end_$which"
    [ -n "$quit" ] || [ ! -s "$which.png" ] || eval "quit_$which=$t"
    [ -n "$end" ] || kill -0 "$pid" 2>/dev/null || eval "end_$which=$t"
  done
  # Once the plain start has ended, the warned one has the time given.
  if [ -n "$end_plain" ] && [ -z "$end_warned" ] && [ -n "$quit_warned" ]; then
    took=$((end_plain - ${quit_plain:-$end_plain}))
    allowed=$((took + 1000))
    [ "$took" -le 1000 ] || allowed=$((2 * took))
    [ $((t - quit_warned)) -le "$allowed" ] ||
      fail "still running $((t - quit_warned)) ms after the quit during the warning; without it the end took $took ms"
  fi
  sleep 0.02
done
[ -n "$end_plain" ] || fail "the start without a warning did not end on its quit"
[ -n "$end_warned" ] || fail "the warned start did not end on its quit"
for which in plain warned; do
  status=0
  eval "wait \$pid_$which" || status=$?
  [ "$status" = 0 ] || fail "the $which start ended with status $status"
done
if grep -qE "Snag|^script: " "$work"/errors-*.txt; then fail "a failure was reported"; fi
[ -s "$work/device-warned/Program Files/Vocamo/Settings.xml" ] || fail "the settings were not written"

if [ "$backend" = headless ]; then
  [ -n "$quit_warned" ] && [ -n "$quit_plain" ] || fail "no screenshot before a quit"
  # The warning showed on the recorder's message form, over the main form:
  # its dark caption bar, where the plain start shows its light list.
  pixel() {
    ffmpeg -loglevel error -i "$1" -vf "crop=1:1:200:100" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 |
      awk '{ print $1 + $2 + $3 }'
  }
  [ "$(pixel warned.png)" -lt 400 ] || fail "warned.png: no warning shows"
  [ "$(pixel plain.png)" -gt 600 ] || fail "plain.png: the main form does not show"
  echo "ended $((end_warned - quit_warned)) ms after the quit during the warning" \
    "($((end_plain - quit_plain)) ms without the warning)"
else
  echo "in a window: ended $((end_warned - started - wait_ms)) ms after the quit during the warning" \
    "($((end_plain - started - wait_ms)) ms without the warning)"
fi
