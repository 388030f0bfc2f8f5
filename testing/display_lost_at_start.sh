#!/usr/bin/env bash
# A program whose X server goes away as it starts (the desktop library
# starting, the window opening, its first screens drawn) ends without a
# signal: with status 0 or 1 and a line saying the display went away or
# broke, within LIMIT_MS of the server's end. The device it starts on was
# started on before and closed; every run leaves it as that close left it.
# The server is killed DELAY seconds after the program starts, for each
# DELAY, ROUNDS times over.
#   display_lost_at_start.sh PROGRAM LIMIT_MS ROUNDS DELAY...
set -eu
program=$1
limit_ms=$2
rounds=$3
shift 3
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

stop_server() {
  kill -9 "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}

# What the device holds, but for the locks and the windows' records of the
# running programs: the checksums of its files.
device_state() {
  (cd "$1" && find . -type f ! -name '*.lock' ! -path './.runtime/windows/*' -print0 | sort -z |
    xargs -0 -r md5sum)
}

# The first start, ended by the script's quit (the close).
mkdir -p "$work/first"
x_server "$work/first" 800x700x24
printf 'wait 1500\nquit\n' >"$work/first/run.script"
# The sanitizers' leak check is left to the tests of the close.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
DISPLAY=$display DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/first/run.script" \
  "$program" >"$work/errors.txt" 2>&1 || status=$?
stop_server
[ "$status" = 0 ] || fail "the first start ended with status $status"
device_state "$work/device" >"$work/closed.txt"
cp -a "$work/device" "$work/closed"

# One start at each delay, the server killed meanwhile.
printf 'wait 600000\n' >"$work/wait.script"
runs=0
ended_by_close=0
ends=""
for ((round = 0; round < rounds; ++round)); do
  for delay in "$@"; do
    dir="$work/run"
    rm -rf "$dir" "$work/device"
    mkdir -p "$dir"
    cp -a "$work/closed" "$work/device"
    x_server "$dir" 800x700x24
    DISPLAY=$display DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/wait.script" \
      "$program" >"$dir/errors.txt" 2>&1 &
    pid=$!
    nap "$delay"
    stop_server
    now_ms killed
    while running "$pid"; do
      now_ms now
      [ $((now - killed)) -lt "$limit_ms" ] || fail "$delay s: still running $((now - killed)) ms after the server's end"
      nap 0.01
    done
    status=0
    wait "$pid" || status=$?
    case $status in
      0) ((++ended_by_close)) ;;
      1) ;;
      *) fail "$delay s: ended with status $status" ;;
    esac
    has_line '^platform: .*display' "$dir/errors.txt" || fail "$delay s: ended with status $status, saying nothing of the display"
    ! grep -qE 'X Error|XIO|Sanitizer|runtime error' "$dir/errors.txt" || fail "$delay s: a failure was reported"
    device_state "$work/device" >"$dir/state.txt"
    cmp -s "$work/closed.txt" "$dir/state.txt" ||
      fail "$delay s: the device is not as the first start's close left it: $(diff "$work/closed.txt" "$dir/state.txt" | head -n 6)"
    ((++runs))
    ends+=" $delay:$status"
  done
done
echo "the display lost as the program starts: $runs runs, $ended_by_close of them ended through the close (delay:status$ends)"
