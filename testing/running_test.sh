#!/usr/bin/env bash
# `running` (without_processes.sh), which the test scripts ask while they wait
# for a program to end: a process that ended does not run, also while it
# waits for its parent to take its status (a zombie), when `kill -0` still
# finds it; one that sleeps runs; one that is gone, or no number, does not.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/without_processes.sh"
work=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'end_on_signal 143' TERM INT HUP
fail() {
  echo "FAIL: $1"
  exit 1
}

# A parent that never takes its child's status: the child ends once the
# parent is a plain sleep (before that the shell it was would take the
# status at once) and stays a zombie as long as the parent sleeps.
mkfifo "$work/go"
(
  head -c 1 "$work/go" >/dev/null &
  echo $! >"$work/child"
  exec sleep 300
) &
parent=$!
started=$SECONDS
comm=
until [ -s "$work/child" ] && [ "$comm" = sleep ]; do
  [ $((SECONDS - started)) -lt 60 ] || fail "the parent did not come to its sleep"
  nap 0.01
  read -r comm <"/proc/$parent/comm" || comm=
done
child=$(<"$work/child")
running "$parent" || fail "a sleeping process does not run"
running "$child" || fail "a process waiting for input does not run"
echo >"$work/go"
# A limit that only tells a hang: the child ends in milliseconds.
started=$SECONDS
while running "$child"; do
  [ $((SECONDS - started)) -lt 60 ] || fail "a child that ended, its status not taken, still runs"
  nap 0.01
done
kill -0 "$child" 2>/dev/null || fail "the ended child was not left as a zombie: this test shows nothing"

# Gone: its parent ended, and the system took its status.
kill -9 "$parent"
wait "$parent" 2>/dev/null || true
started=$SECONDS
while kill -0 "$child" 2>/dev/null; do
  [ $((SECONDS - started)) -lt 60 ] || fail "the orphaned zombie was not taken"
  nap 0.01
done
! running "$child" || fail "a process that is gone runs"
! running "" || fail "no number runs"
echo "running tells what ended from what runs"
