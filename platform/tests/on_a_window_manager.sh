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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "/<margins>/,/<\/margins>/ s#<top>[0-9]*</top>#<top>$panel</top>#" /etc/xdg/openbox/rc.xml >"$work/rc.xml"
export CE_TEST_SCREEN_SIZE=$size CE_TEST_WINDOW_MANAGER=1 WM_WORK=$work
# Not exec'd: the folder above is removed once the server has gone.
status=0
xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
  openbox --sm-disable --config-file "$WM_WORK/rc.xml" --startup "touch $WM_WORK/ready" >"$WM_WORK/wm.log" 2>&1 &
  wm=$!
  # The window manager is ready once it runs its start-up command.
  for _ in $(seq 600); do [ -e "$WM_WORK/ready" ] && break; sleep 0.1; done
  [ -e "$WM_WORK/ready" ] || { cat "$WM_WORK/wm.log"; echo "the window manager did not start"; kill $wm; exit 1; }
  status=0
  "$@" || status=$?
  kill $wm 2>/dev/null || true
  wait $wm 2>/dev/null || true
  exit $status' on_a_window_manager "$@" || status=$?
exit $status
