#!/usr/bin/env bash
# Play on a good recording in a desktop window whose sound driver cannot
# open its device (the desktop library's "disk" driver writing into a folder
# that does not exist): the recorder says that no sound device could be
# opened and does not blame the file. Runs under a virtual X server. The
# message shown is compared, pixel for pixel, with the one a headless run
# without any sound device shows, and must differ from the one a damaged
# file of the same name gets.
#   no_sound_device.sh PROGRAM
set -eu
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# Each run on a device of its own holding good.wav, the list's first row:
# its menu plays it, and the message shows once the playback has failed.
run() { # NAME BACKEND [VARIABLE=VALUE...]
  local name=$1 backend=$2
  shift 2
  local recordings="$work/$name/My Documents/My Vocamo"
  mkdir -p "$recordings"
  cp "$work/good.wav" "$recordings/good.wav"
  printf 'wait 800\ntap 60 60\nkey enter\nmenu Play\nwait 1500\nsettle\nscreenshot %s\nquit\n' \
    "$work/$name.png" >"$work/$name.script"
  if ! env DEVICE_BACKEND="$backend" DEVICE_CLOCK=real DEVICE_ROOT="$work/$name" DEVICE_SCRIPT="$work/$name.script" \
    "$@" "$program" 2>"$work/$name.txt"; then
    cat "$work/$name.txt"
    echo "the $name run failed"
    exit 1
  fi
  [ -s "$work/$name.png" ] || {
    cat "$work/$name.txt"
    echo "no screenshot of the $name run"
    exit 1
  }
}
# The message form's face, below the title bar's clock and above the file's
# date.
message() { pixels "$work/$1.png" 240x140+0+90 | md5sum; }

ffmpeg -v error -f lavfi -i "sine=frequency=660:duration=3" -ac 1 -ar 8000 "$work/good.wav"
run window sdl SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/no such folder/sound.raw"
grep -q "cannot open the playback device" "$work/window.txt" || {
  cat "$work/window.txt"
  echo "the sound driver opened a device: nothing tested"
  exit 1
}
run no_device headless DEVICE_SPEAKER_DEVICES=0
# The same file damaged: a sample rate no device plays.
printf '\xf4\x01\x00\x00' | dd of="$work/good.wav" bs=1 seek=24 conv=notrunc status=none
run damaged headless
# Each shows the recorder's message form: its dark caption bar over the list.
for name in window no_device damaged; do
  read -r r g b <<<"$(pixel "$work/$name.png" 20 100 || true)"
  [ $((r + g + b)) -lt 400 ] || {
    echo "$name.png shows no message"
    exit 1
  }
done
[ "$(message window)" = "$(message no_device)" ] || {
  echo "window.png does not say that no sound device could be opened (no_device.png does)"
  exit 1
}
[ "$(message window)" != "$(message damaged)" ] || {
  echo "window.png blames the file as damaged.png does"
  exit 1
}
echo "in a window without a sound device Play says so, and not that the file cannot be played"
