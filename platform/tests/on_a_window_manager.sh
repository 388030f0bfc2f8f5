#!/usr/bin/env bash
# Runs a command on a virtual X server of the given size, under a light
# window manager that keeps a band of the given height at the screen's top
# for itself, as a desktop's panel does (0: none).
#   on_a_window_manager.sh WIDTHxHEIGHT PANEL_HEIGHT COMMAND [ARG...]
# The command finds the screen's size in CE_TEST_SCREEN_SIZE and
# CE_TEST_WINDOW_MANAGER set.
set -eu
size=$1
panel=$2
shift 2
. "$(dirname "${BASH_SOURCE[0]}")/../../testing/run_headless.sh"
headless_scratch
cd - >/dev/null
sed "/<margins>/,/<\/margins>/ s#<top>[0-9]*</top>#<top>$panel</top>#" /etc/xdg/openbox/rc.xml >"$work/rc.xml"
export CE_TEST_SCREEN_SIZE=$size CE_TEST_WINDOW_MANAGER=1 WM_WORK=$work
status=0
# The server, the window manager and the command end with this script
# however it ends (on_a_display.sh and the scratch folder's traps).
# The server repeats no key: a key a test presses is pressed once, however
# long a loaded machine keeps its release from the server.
"$(dirname "${BASH_SOURCE[0]}")/../../testing/on_a_display.sh" -s "-screen 0 ${size}x24 -r" bash -c '
  openbox --sm-disable --config-file "$WM_WORK/rc.xml" --startup "touch $WM_WORK/ready" >"$WM_WORK/wm.log" 2>&1 &
  wm=$!
  # The window manager is ready once it runs its start-up command.
  for _ in $(seq 600); do [ -e "$WM_WORK/ready" ] && break; sleep 0.1; done
  [ -e "$WM_WORK/ready" ] || { cat "$WM_WORK/wm.log"; echo "the window manager did not start"; kill $wm; exit 1; }
  status=0
  "$@" || status=$?
  kill $wm 2>/dev/null || true
  wait $wm 2>/dev/null || true
  exit $status' on_a_window_manager "$@" &
wait $! || status=$?
exit $status
