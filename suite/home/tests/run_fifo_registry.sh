#!/usr/bin/env bash
# A FIFO where the registry file belongs is a damaged registry: the home
# screen says so on standard error and ends its scripted run, within 5 s
# more than a start on a sound device takes on this machine now, and the
# FIFO is left as it is. The registry's open would have waited for a writer
# for good.
set -u
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# run NAME LIMIT_S: the home screen headless on a device of its own
# ($work/NAME), stopped after LIMIT_S seconds; sets $took (ms) and fails
# when it was still running or did not end well.
run() {
  local name=$1 limit=$2 started status
  printf '%s\n' "wait 500" "quit" >"$work/$name.script"
  started=$(now_ms)
  timeout "$limit" env DEVICE_BACKEND=headless DEVICE_ROOT="$work/$name" DEVICE_SCRIPT="$work/$name.script" \
    "$program" >"$work/$name.out" 2>&1
  status=$?
  took=$(($(now_ms) - started))
  if [ "$status" = 124 ]; then
    echo "$name: the home screen was still running after $limit s"
    cat "$work/$name.out"
    exit 1
  fi
  if [ "$status" != 0 ]; then
    echo "$name: status $status"
    cat "$work/$name.out"
    exit 1
  fi
}

mkdir -p "$work/sound/.runtime" "$work/fifo/.runtime"
run sound 60
baseline=$took
mkfifo "$work/fifo/.runtime/registry.dat"
run fifo $((5 + (baseline + 999) / 1000))
grep -q "registry.dat: not a regular file" "$work/fifo.out" || {
  echo "nothing said the registry file is damaged:"
  cat "$work/fifo.out"
  exit 1
}
[ -p "$work/fifo/.runtime/registry.dat" ] || {
  echo "the FIFO was replaced"
  exit 1
}
echo "the home screen said the registry is damaged and ended in $took ms (a start takes $baseline ms)"
