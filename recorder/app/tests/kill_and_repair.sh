#!/usr/bin/env bash
# A recording whose process is killed (SIGKILL) mid-way is mended by the
# next start: for each format given (the "Format" setting), the recorder
# runs headless on the real clock with a tone on the microphone, starts
# recording, and is killed once its file holds two seconds of sound; the
# next start must leave a file that ffmpeg (and for WAV sox) reads whole,
# holding everything the file held when it was killed (but a torn last MP3
# frame) and nothing more, with sizes that agree with the file. What is
# checked is what reached the file, so a machine too busy to keep the
# recorder on time changes nothing.
# With --early the kill comes 0.1 s after the recording's file appears,
# before anything whole can be in it: the next start must remove the file
# (or, should a block have made it, leave one that reads whole).
# With --locked the recording cannot be written at the first start after
# the kill (read-only, which the device refuses to write even for root):
# that start leaves it as it is and keeps the marker, and the next start,
# with the file writable again, mends it as above.
# With --card-out the recording is made on a storage card, which is out at
# the first start after the kill: that start leaves the recording as it is
# and keeps its name in the marker, and the next start, with the card in
# again, mends it as above.
# usage: kill_and_repair.sh [--early | --locked | --card-out] PROGRAM FORMAT...   (e.g. 5 for WAV, 1 for MP3)
set -eu
early= locked= card_out=
if [ "${1:-}" = --early ]; then
  early=1
  shift
elif [ "${1:-}" = --locked ]; then
  locked=1
  shift
elif [ "${1:-}" = --card-out ]; then
  card_out=1
  shift
fi
program=$1
shift
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -ac 1 -ar 44100 "$work/mic.wav"
printf 'wait 400\nsoftkey left\nwait end\n' >record.script
printf 'wait 400\nscreenshot after1.png\n' >after.script

fail() {
  echo "format $format: $*"
  cat "$work"/errors*.txt 2>/dev/null || true
  exit 1
}

for format in "$@"; do
  device="$work/device$format"
  app="$device/Program Files/Vocamo"
  mkdir -p "$app"
  # With --card-out, Folder 1 records onto the first storage card.
  cards= folder=
  if [ -n "$card_out" ]; then
    cards="Storage Card=$work/card$format"
    folder=' Folder="1"'
  fi
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings Format="%s"%s/>\n' "$format" "$folder" >"$app/Settings.xml"
  # Called in a subshell, which becomes the program: $! is its process.
  run() {
    export DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$device" DEVICE_SCRIPT="$work/$1" \
      DEVICE_MIC="$work/mic.wav" DEVICE_STORAGE_CARDS="$cards"
    exec "$program"
  }

  # Record, and kill the recorder once its file holds two seconds of sound
  # (44.1 kHz mono: 16-bit WAV after its 44-byte header, MP3 at 64 kbit/s).
  (run record.script) 2>"$work/errors-record.txt" &
  pid=$!
  # Limits that only tell a hang: a recording starts, and grows by two
  # seconds of sound, in seconds.
  recording= started=$SECONDS
  while [ -z "$recording" ] && [ $((SECONDS - started)) -lt 240 ]; do
    recording=$(find "$device" ${card_out:+"$work/card$format"} -iname 'memo001.*' | head -1)
    [ -n "$recording" ] || nap 0.05
  done
  [ -n "$recording" ] || fail "no recording started"
  if [ -n "$early" ]; then
    nap 0.1
  else
    if [[ $recording == *.mp3 ]]; then least=16000; else least=$((44 + 2 * 88200)); fi
    started=$SECONDS
    while [ "$(stat -c %s "$recording")" -lt $least ] && [ $((SECONDS - started)) -lt 240 ]; do
      nap 0.05
    done
    written=$(stat -c %s "$recording")
    [ "$written" -ge $least ] || fail "the recording stopped at $written bytes"
  fi
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  left=$(stat -c %s "$recording")
  [ -s "$app/Recording.txt" ] || fail "no marker names the recording"
  if [ -n "$early" ]; then
    (run after.script) 2>"$work/errors-after.txt" || fail "the next start failed"
    [ ! -e "$app/Recording.txt" ] || fail "the marker is still there"
    if [ -e "$recording" ]; then
      # A block made it before the kill: then the file must play.
      [ -s "$recording" ] || fail "an empty recording is kept"
      errors=$(ffmpeg -v error -i "$recording" -f null - 2>&1 || echo "ffmpeg failed")
      [ -z "$errors" ] || fail "ffmpeg: $errors"
      echo "format $format: $(basename "$recording") killed after 0.1 s, kept $(stat -c %s "$recording") bytes"
    else
      echo "format $format: $(basename "$recording") killed after 0.1 s, removed"
    fi
    rm -rf "$device" "$work/card$format"
    continue
  fi
  # What may go at the mend: an odd byte of a WAV file; for MP3 the last
  # frame, here also cut short (37 bytes), as a write stopped half-way
  # would (two frames of 64 kbit/s at 44.1 kHz are 418 bytes).
  torn=1
  if [[ $recording == *.mp3 ]]; then
    truncate -s -37 "$recording"
    left=$((left - 37))
    torn=$((37 + 418))
  fi

  if [ -n "$locked" ]; then
    chmod a-w "$recording"
    before=$(md5sum <"$recording")
    (run after.script) 2>"$work/errors-locked.txt" || fail "the start with the recording read-only failed"
    chmod u+w "$recording"
    [ -s "$app/Recording.txt" ] || fail "the marker went though the recording could not be mended"
    [ "$(md5sum <"$recording")" = "$before" ] || fail "the read-only recording was changed"
    echo "format $format: read-only at the next start: left as it was, the marker kept"
  fi
  if [ -n "$card_out" ]; then
    [[ $recording == "$work/card$format/"* ]] || fail "recorded to $recording, not onto the card"
    before=$(md5sum <"$recording")
    cards=
    (run after.script) 2>"$work/errors-out.txt" || fail "the start with the card out failed"
    cards="Storage Card=$work/card$format"
    iconv -f UTF-16LE -t UTF-8 "$app/Recording.txt" 2>/dev/null | grep -q "memo001" ||
      fail "the marker no longer names the recording on the card that is out"
    [ "$(md5sum <"$recording")" = "$before" ] || fail "the recording on the card that is out was changed"
    echo "format $format: the card out at the next start: the recording left as it was, the marker kept"
  fi
  # The next start mends it before it lists it.
  (run after.script) 2>"$work/errors-after.txt" || fail "the next start failed"
  [ ! -e "$app/Recording.txt" ] || fail "the marker is still there"
  errors=$(ffmpeg -v error -i "$recording" -f null - 2>&1 || echo "ffmpeg failed")
  [ -z "$errors" ] || fail "ffmpeg: $errors"
  # sox reads the WAV files (this machine's sox has no MP3 support).
  if [[ $recording == *.wav ]]; then
    sox "$recording" -n 2>/dev/null || fail "sox cannot read it"
  fi
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording")
  size=$(stat -c %s "$recording")
  echo "format $format: $(basename "$recording") held $written bytes when killed, $left after it; $size bytes (${seconds} s) kept"
  [ "$size" -ge $((written - torn)) ] && [ "$size" -le "$left" ] ||
    fail "kept $size bytes; the file held $written when killed, $left after it"
  (($(echo "$seconds >= 1.9" | bc -l))) || fail "kept only ${seconds} s"
  if [[ $recording == *.wav ]]; then
    riff=$(od -An -tu4 -j4 -N4 "$recording" | tr -d ' ')
    data=$(od -An -tu4 -j40 -N4 "$recording" | tr -d ' ')
    [ "$riff" -eq $((size - 8)) ] && [ "$data" -eq $((size - 44)) ] ||
      fail "sizes riff $riff data $data in a file of $size bytes"
  fi
done
