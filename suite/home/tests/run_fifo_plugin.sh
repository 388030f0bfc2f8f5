#!/usr/bin/env bash
# A FIFO where a plug-in's library should be (the device's own
# "\Windows\Tessivo.dll", over the installed one) is no library: the home
# screen leaves that plug-in out and shows its screen, where the library's
# open would have waited for a writer for good. A run that does not end is
# stopped after a minute and fails the test.
set -u
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
mkdir -p "$work/device/Windows"
mkfifo "$work/device/Windows/Tessivo.dll"
printf '%s\n' "wait 500" "screenshot home.png" >"$work/fifo.script"
started=$SECONDS
timeout 60 env DEVICE_BACKEND=headless DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/fifo.script" "$program" \
  >"$work/out.txt" 2>&1
status=$?
if [ "$status" = 124 ]; then
  echo "the home screen was still starting after 60 s"
  cat "$work/out.txt"
  exit 1
fi
if [ "$status" != 0 ] || [ ! -s home.png ]; then
  echo "status $status; the home screen's screenshot: $(ls -l home.png 2>&1)"
  cat "$work/out.txt"
  exit 1
fi
[ -p "$work/device/Windows/Tessivo.dll" ] || {
  echo "the FIFO was replaced"
  exit 1
}
echo "the home screen showed its screen and ended in $((SECONDS - started)) s"
