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
testing=${BASH_SOURCE[0]%/*}
[ "$testing" != "${BASH_SOURCE[0]}" ] || testing=.
testing=$testing/../../testing
. "$testing/run_headless.sh"
headless_scratch
cd - >/dev/null
# The window manager's settings with the band's height as its top margin,
# made by bash (a test's every process start counts on a busy machine).
mapfile -t rc </etc/xdg/openbox/rc.xml
margins=
for i in "${!rc[@]}"; do
  [[ ${rc[i]} != *"<margins>"* ]] || margins=1
  if [ -n "$margins" ] && [[ ${rc[i]} =~ ^(.*)"<top>"[0-9]*"</top>"(.*)$ ]]; then
    rc[i]=${BASH_REMATCH[1]}"<top>$panel</top>"${BASH_REMATCH[2]}
  fi
  [[ ${rc[i]} != *"</margins>"* ]] || margins=
done
printf '%s\n' "${rc[@]}" >"$work/rc.xml"
export CE_TEST_SCREEN_SIZE=$size CE_TEST_WINDOW_MANAGER=1 WM_WORK=$work WM_TESTING=$testing
status=0
# The server, the window manager and the command end with this script
# however it ends (on_a_display.sh and the scratch folder's traps).
# The server repeats no key: a key a test presses is pressed once, however
# long a loaded machine keeps its release from the server.
"$testing/on_a_display.sh" -s "-screen 0 ${size}x24 -r" bash -c '
  . "$WM_TESTING/without_processes.sh"
  . "$WM_TESTING/x_servers.sh"
  window_manager_start "$WM_WORK" --config-file "$WM_WORK/rc.xml" || {
    cat "$WM_WORK/wm.txt"
    echo "the window manager did not start"
    exit 1
  }
  status=0
  "$@" || status=$?
  kill $wm 2>/dev/null || true
  wait $wm 2>/dev/null || true
  exit $status' on_a_window_manager "$@" &
wait $! || status=$?
exit $status
