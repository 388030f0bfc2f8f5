#!/usr/bin/env bash
# A script chooses "* Custom Program Link *" in the icons dialog the setup
# program opens in the home screen: the choice opens the custom link dialog,
# and the script goes on in it (a choice that opens a dialog used to hold the
# script until that dialog ended, so nothing after it ran). The path typed
# into the link dialog is the slot's once both dialogs are left with Done,
# and the home screen's run ends with its script. Headless on the real clock,
# the two programs on one device; a run that does not end within two
# minutes fails.
#   run_custom_link.sh HOME QUORVIST
set -u
home=$1
setup=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
setup_pid=""
home_pid=""
trap 'for p in $setup_pid $home_pid; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
export DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$work/device"

# The setup program starts once the home screen has settled with its
# plug-ins.
cat >"$work/home.script" <<EOF
front HomeDesktop
settle
screenshot $work/started.png
front Dialog
select 1000 * Custom Program Link *
settle
screenshot $work/link.png
type 1025 \\Program Files\\Tool\\tool.exe
softkey left
settle
softkey left
settle
quit
EOF
printf 'front QVXOPTIONS\nkey 3\nwait 600000\n' >"$work/setup.script"

DEVICE_SCRIPT="$work/home.script" "$home" 2>"$work/home.err" &
home_pid=$!
until [ -s "$work/started.png" ] || ! kill -0 "$home_pid" 2>/dev/null || [ $SECONDS -gt 120 ]; do sleep 0.02; done
DEVICE_SCRIPT="$work/setup.script" "$setup" 2>"$work/setup.err" &
setup_pid=$!

status=""
started=$SECONDS
while [ $((SECONDS - started)) -lt 120 ]; do
  if ! kill -0 "$home_pid" 2>/dev/null; then
    status=0
    wait "$home_pid" || status=$?
    break
  fi
  sleep 0.02
done
kill -TERM "$setup_pid" 2>/dev/null
wait "$setup_pid" 2>/dev/null
setup_pid=""
if [ -z "$status" ]; then
  echo "the home screen's script did not end: it stood still in the choice that opened the link dialog"
  cat "$work/home.err" "$work/setup.err"
  exit 1
fi
home_pid=""
if [ "$status" != 0 ] || grep -q '^script: ' "$work/home.err"; then
  echo "the home screen ended with status $status"
  cat "$work/home.err" "$work/setup.err"
  exit 1
fi
[ -s "$work/link.png" ] || {
  echo "no screenshot of the link dialog"
  exit 1
}
grep -qF '"F0" = sz "\Program Files\Tool\tool.exe"' "$work/device/.runtime/registry.dat" || {
  echo "the slot does not hold the path typed into the link dialog:"
  grep -E '"(F|N)0"' "$work/device/.runtime/registry.dat"
  exit 1
}
echo "the script went on in the link dialog and the slot holds its path"
