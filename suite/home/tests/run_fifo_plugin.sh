#!/usr/bin/env bash
# A FIFO where a plug-in's library should be (the device's own
# "\Windows\Tessivo.dll", over the installed one) is no library: the home
# screen leaves that plug-in out and shows its screen as it shows it when the
# library is missing (a link to nothing in its place), within 5 s more than
# a start with the library takes on this machine now. The library's open
# would have waited for a writer for good.
set -u
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# run NAME LIMIT_S: the home screen headless on a device of its own
# ($work/NAME), its script's screenshot NAME.png, stopped after LIMIT_S
# seconds; sets $took (ms) and fails when it did not end well.
run() {
  local name=$1 limit=$2 started status
  printf '%s\n' "wait 500" "screenshot $work/$name.png" >"$work/$name.script"
  started=$(now_ms)
  timeout "$limit" env DEVICE_BACKEND=headless DEVICE_ROOT="$work/$name" DEVICE_SCRIPT="$work/$name.script" \
    "$program" >"$work/$name.out" 2>&1
  status=$?
  took=$(($(now_ms) - started))
  if [ "$status" = 124 ]; then
    echo "$name: the home screen was still starting after $limit s"
    cat "$work/$name.out"
    exit 1
  fi
  if [ "$status" != 0 ] || [ ! -s "$work/$name.png" ]; then
    echo "$name: status $status; the screenshot: $(ls -l "$work/$name.png" 2>&1)"
    cat "$work/$name.out"
    exit 1
  fi
}

mkdir -p "$work/installed/Windows" "$work/missing/Windows" "$work/fifo/Windows"
run installed 60
baseline=$took
ln -s "$work/nowhere/Tessivo.dll" "$work/missing/Windows/Tessivo.dll"
run missing 60
[ "$took" -gt "$baseline" ] && baseline=$took
cmp -s "$work/installed.png" "$work/missing.png" && {
  echo "the screen with the launcher bar looks as the one without it"
  exit 1
}

mkfifo "$work/fifo/Windows/Tessivo.dll"
run fifo $((5 + (baseline + 999) / 1000))
cmp -s "$work/fifo.png" "$work/missing.png" || {
  echo "the screen with a FIFO for the library is not the one with the library missing"
  exit 1
}
[ -p "$work/fifo/Windows/Tessivo.dll" ] || {
  echo "the FIFO was replaced"
  exit 1
}
echo "the home screen left the plug-in out and showed its screen in $took ms (a start takes $baseline ms)"
