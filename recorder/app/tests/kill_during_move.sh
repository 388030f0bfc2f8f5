#!/usr/bin/env bash
# A recording moved to a storage card on another file system is copied to a
# hidden work file beside its target, which is then renamed into place. The
# recorder is killed (SIGKILL) between the two: the next start must leave no
# hidden file on the card, and the recording whole where it was. Runs headless
# on the real clock; the recording is large (and sparse) so that the kill
# lands during the copy, larger again should the move be done first.
# usage: kill_during_move.sh PROGRAM
set -eu
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
card=$(mktemp -d /dev/shm/vocamo-card-XXXXXX)
headless_scratch_also "$card"
if [ "$(stat -c %d "$work")" = "$(stat -c %d "$card")" ]; then
  echo "needs /dev/shm on another file system than the temporary folder: not run"
  exit 0
fi
cd "$work"
device=$work/device
recordings="$device/My Documents/My Vocamo"
app="$device/Program Files/Vocamo"
mkdir -p "$recordings" "$app"
# The list shows the main memory's recordings; Enter opens the selected
# row's menu, and the question that follows is answered with a tap on Yes.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings Folder="0"/>\n' >"$app/Settings.xml"
printf 'wait 400\nkey enter\nwait 200\nmenu Move to\nmenu Storage Card\nsettle\ntap 70 207\nwait 600000\n' >move.script
printf 'wait 400\nscreenshot after.png\n' >after.script
ffmpeg -v error -f lavfi -i anullsrc=r=8000:cl=mono -t 1 "$work/memo001.wav"

fail() {
  echo "$*"
  cat "$work"/errors*.txt 2>/dev/null || true
  exit 1
}

# Called in a subshell, which becomes the program: $! is its process.
run() {
  export DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$device" DEVICE_SCRIPT="$work/$1" \
    DEVICE_STORAGE_CARDS="Storage Card=$card"
  exec "$program"
}

work_files() { find "$card" -name '.ce-partial-*' 2>/dev/null; }
moved() { [ -n "$(find "$card" -name memo001.wav 2>/dev/null)" ]; }

killed=
for size in 100M 400M 1600M; do
  rm -rf "${card:?}"/*
  cp "$work/memo001.wav" "$recordings/memo001.wav"
  truncate -s "$size" "$recordings/memo001.wav"
  (run move.script) 2>"$work/errors-move.txt" &
  pid=$!
  deadline=$((SECONDS + run_limit_s))
  while [ $SECONDS -lt $deadline ] && [ -z "$(work_files)" ] && ! moved && running "$pid"; do
    nap 0.002
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  if [ -n "$(work_files)" ]; then
    killed=$size
    break
  fi
done
[ -n "$killed" ] || fail "no kill came between the copy and the rename"
echo "killed while moving $killed: left $(work_files | wc -l) hidden file(s) on the card"
[ "$(stat -c %s "$recordings/memo001.wav")" = "$(numfmt --from=iec "$killed")" ] || fail "the recording is not whole"

# The next start removes what the killed move left.
(run after.script) 2>"$work/errors-after.txt" || fail "the next start failed"
left=$(work_files)
[ -z "$left" ] || fail "left on the card after the next start: $left"
[ "$(stat -c %s "$recordings/memo001.wav")" = "$(numfmt --from=iec "$killed")" ] || fail "the recording is not whole"
[ -s after.png ] || fail "no screenshot after the start"
echo "the next start removed it; the recording stays in the main memory"
