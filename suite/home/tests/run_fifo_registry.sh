#!/usr/bin/env bash
# A FIFO where the registry file belongs is a damaged registry: the home
# screen says so on standard error and ends its scripted run, and the FIFO
# is left as it is. The registry's open would have waited for a writer for
# good: each run has $run_limit_s seconds, many times what it takes, to
# tell an end from that hang.
set -u
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# run NAME: the home screen headless on a device of its own ($work/NAME),
# stopped after $run_limit_s seconds.
run() { headless_limited "$program" "$1" "$run_limit_s" "wait 500" "quit"; }

mkdir -p "$work/sound/.runtime" "$work/fifo/.runtime"
run sound
mkfifo "$work/fifo/.runtime/registry.dat"
run fifo
grep -q "registry.dat: not a regular file" "$work/fifo.out" || {
  echo "nothing said the registry file is damaged:"
  cat "$work/fifo.out"
  exit 1
}
[ -p "$work/fifo/.runtime/registry.dat" ] || {
  echo "the FIFO was replaced"
  exit 1
}
echo "the home screen said the registry is damaged and ended"
