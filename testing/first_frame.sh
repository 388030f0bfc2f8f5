#!/usr/bin/env bash
# The first frame the X server shows of a program's window is the program's
# whole first screen: the window's pixels, read as the server maps it (by
# FIRST_FRAME, an X client watching the server's maps), are the screen the
# program shows once it has drawn all it had to draw, bars included, but
# for at most MOST_PIXELS device pixels. Not black, not half drawn. The
# program runs on the virtual clock from a script whose first commands wait
# until it has drawn all it had to draw (settle) and take its screen
# (screenshot): time stands still meanwhile, so no timer draws more. Runs
# on the X server DISPLAY names, on a device of its own.
#   first_frame.sh FIRST_FRAME PROGRAM MOST_PIXELS
set -eu
first_frame=$1
program=$2
most=$3
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
. "$here/test_steps.sh"
# pixels, the pictures' reader
. "$here/run_headless.sh"
steps_scratch

printf 'settle\nscreenshot %s\nwait 600000\n' "$work/screen.png" >"$work/run.script"
# The program waits, stopped, until the watcher knows its process and
# watches the server (a subshell that becomes the program).
(
  kill -STOP "$BASHPID"
  DEVICE_BACKEND=sdl DEVICE_CLOCK=virtual DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/run.script" exec "$program"
) >"$work/errors.txt" 2>&1 &
pid=$!
until has_line '^State:.*T' "/proc/$pid/status"; do nap 0.01; done
"$first_frame" "$pid" "$work/first.ppm" >"$work/watcher.txt" 2>&1 &
client=$!
started=$SECONDS
until has_line '^ready' "$work/watcher.txt"; do
  running "$client" || fail "the watcher did not start: $(cat "$work/watcher.txt")"
  [ $((SECONDS - started)) -lt 30 ] || fail "the watcher did not start in 30 s"
  nap 0.01
done
kill -CONT "$pid"
until has_line '^mapped' "$work/watcher.txt" && [ -s "$work/screen.png" ]; do
  running "$pid" || fail "the program ended: $(cat "$work/watcher.txt")"
  [ $((SECONDS - started)) -lt 120 ] ||
    fail "in 120 s: $(grep -q mapped "$work/watcher.txt" || echo "no window mapped") $([ -s "$work/screen.png" ] || echo "no first screen")"
  nap 0.02
done

# The window's picture, in the device's pixels: the largest whole multiple
# of the screen that fits the window, centred (the window's own scale). The
# screen's size is in its PNG header (bytes 16 to 23, big-endian).
read -r -a header < <(od -An -tu1 -j16 -N8 "$work/screen.png")
width=$(((header[2] << 8) | header[3])) height=$(((header[6] << 8) | header[7]))
{
  read -r _
  read -r shownW shownH
} <"$work/first.ppm"
scale=$((shownW / width < shownH / height ? shownW / width : shownH / height))
[ "$scale" -ge 1 ] || fail "the window ($shownW x $shownH) is smaller than the screen ($width x $height)"
pixels "$work/first.ppm" \
  "$((width * scale))x$((height * scale))+$(((shownW - width * scale) / 2))+$(((shownH - height * scale) / 2))" "$scale" \
  >"$work/first.rgb" || fail "the first frame's picture could not be read"
pixels "$work/screen.png" >"$work/screen.rgb" || fail "the first screen's picture could not be read"
sizes=$(stat -c %s "$work/first.rgb" "$work/screen.rgb") || true
for picture in first screen; do
  read -r size
  [ "$size" = $((width * height * 3)) ] || fail "the $picture picture was not read whole"
done <<<"$sizes"
# The pixels that differ: each differing byte's pixel, counted once.
differing=$(cmp -l "$work/first.rgb" "$work/screen.rgb" |
  awk '{ pixel = int(($1 - 1) / 3); if (NR == 1 || pixel != last) count++; last = pixel } END { print count + 0 }')
[ "$differing" -le "$most" ] ||
  fail "the first frame shown differs from the first screen in $differing of $((width * height)) pixels"
echo "the first frame shown is the first screen but for $differing of $((width * height)) pixels ($shownW x $shownH window)"
