#!/usr/bin/env bash
# A program in a desktop window whose window manager does not answer (it
# runs, stopped, so the window it is to map is never mapped) ends when it
# is ended from outside, 3 s after its start and once its window is made:
# the END is its window destroyed by another X client (destroyed), SIGTERM
# (term) or SIGINT (int); with PLUGIN, the home screen's plug-in
# PLUGIN_NAME in the device's "\Windows" is that library, whose
# registration never returns, and the END may also be the window's close
# as a window manager asks for it (close: WM_DELETE_WINDOW, sent by
# WINDOW_CLOSE) or the X server's end (lost). The program ends within
# LIMIT_MS of the END, by no signal, with status 0, or 1 and a line saying
# why. The next start on the same device, the window manager answering
# again, shows its window (its pixels as the server maps it, read by
# FIRST_FRAME, are not all black), and is then ended by SIGTERM with status
# 0; after lost there is no server for it.
#   window_manager_not_answering.sh FIRST_FRAME WINDOW_CLOSE PROGRAM LIMIT_MS destroyed|close|lost|term|int [PLUGIN PLUGIN_NAME]
set -eu
first_frame=$1
window_close=$2
program=$3
limit_ms=$4
end=$5
plugin=${6:-}
plugin_name=${7:-}
case $end in destroyed | close | lost | term | int) ;; *) echo "window_manager_not_answering.sh: no end $end" && exit 2 ;; esac
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

x_server "$work" 1024x768x24
export DISPLAY=$display
window_manager
kill -STOP "$wm"
# The window manager is let go again whatever ends the test, so that it ends.
trap 'kill -CONT $wm 2>/dev/null || true; steps_end' EXIT

if [ -n "$plugin" ]; then
  mkdir -p "$work/device/Windows"
  cp "$plugin" "$work/device/Windows/$plugin_name"
fi
# Under the sanitizers the leak check is left to the tests of the close:
# an end without the close leaves what the program holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
env DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT="$work/device" "$program" >"$work/errors.txt" 2>&1 &
pid=$!
# 3 s in, and once its window is made (a loaded machine may take longer):
# the X server is asked only from then on.
now_ms started
until now_ms now && [ $((now - started)) -ge 3000 ] && windows=$(xdotool search --pid "$pid" 2>/dev/null); do
  running "$pid" || fail "$end: ended before the end came"
  now_ms now && [ $((now - started)) -lt 120000 ] || fail "$end: no window of the program made in 120 s"
  nap 0.05
done
case $end in
  destroyed)
    for window in $windows; do xdotool windowclose "$window" 2>>"$work/destroy.txt" || true; done
    ;;
  close)
    for window in $windows; do "$window_close" "$window" 2>>"$work/destroy.txt" || true; done
    ;;
  lost) x_server_end ;;
  term) kill -TERM "$pid" ;;
  int) kill -INT "$pid" ;;
esac
now_ms came
while running "$pid"; do
  now_ms now
  [ $((now - came)) -lt $((limit_ms * 3)) ] || fail_running "$pid" "$end: still running $((now - came)) ms after the end came"
  nap 0.02
done
now_ms ended
status=0
wait "$pid" || status=$?
took=$((ended - came))
case $status in
  0) ;;
  1) has_line '^platform: ' "$work/errors.txt" || fail "$end: ended with status 1 without saying why" ;;
  *) fail "$end: ended with status $status" ;;
esac
[ "$took" -le "$limit_ms" ] || fail "$end: ended $took ms after the end came"
! grep -qE 'Sanitizer|runtime error|X Error|XIO' "$work/errors.txt" || fail "$end: a failure was reported"
first="$end: ended with status $status $took ms after the end came"
if [ "$end" = lost ]; then
  echo "$first"
  exit 0
fi

# The next start, the window manager answering, shows its window. It waits,
# stopped, until the watcher knows its process.
kill -CONT "$wm"
[ -z "$plugin" ] || rm -f "$work/device/Windows/$plugin_name"
mv "$work/errors.txt" "$work/first-errors.txt"
env DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT="$work/device" \
  bash -c 'kill -STOP $$; exec "$@"' program "$program" >"$work/errors.txt" 2>&1 &
pid=$!
until has_line '^State:.*T' "/proc/$pid/status"; do nap 0.01; done
"$first_frame" "$pid" "$work/first.ppm" >"$work/watcher.txt" 2>&1 &
watcher=$!
now_ms started
until has_line '^ready' "$work/watcher.txt"; do
  running "$watcher" || fail "the watcher did not start: $(cat "$work/watcher.txt")"
  now_ms now && [ $((now - started)) -lt 30000 ] || fail "the watcher did not start in 30 s"
  nap 0.01
done
kill -CONT "$pid"
until has_line '^mapped' "$work/watcher.txt" && [ -s "$work/first.ppm" ] && ! running "$watcher"; do
  running "$pid" || fail "the next start ended with no window shown"
  now_ms now && [ $((now - started)) -lt 120000 ] || fail "the next start showed no window in 120 s"
  nap 0.02
done
# The picture's bytes after its three header lines; some of them not black.
lit=$(tail -c +"$(($(head -n 3 "$work/first.ppm" | wc -c) + 1))" "$work/first.ppm" | tr -d '\000' | wc -c)
[ "$lit" -gt 0 ] || fail "the next start's window shows nothing but black"
kill -TERM "$pid"
now_ms came
while running "$pid"; do
  now_ms now
  [ $((now - came)) -lt $((limit_ms * 3)) ] || fail "the next start still runs $((now - came)) ms after SIGTERM"
  nap 0.02
done
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the next start ended with status $status after SIGTERM"
echo "$first; the next start showed its window ($(sed -n 's/^mapped //p' "$work/watcher.txt")) and ended with status 0"
