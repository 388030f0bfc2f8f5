#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb), DISPLAY set for
# it, and ends with the command's status:
#   on_a_display.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENT...]
# (by default a 1024x768 screen of 24 bits). However this ends (the command
# done, or TERM, INT or HUP: a test runner's limit, a person's Ctrl-C), the
# server and whatever the command started end, and nothing is left in the
# temporary folder, nor of the server in /tmp.
set -eu
server_args="-screen 0 1024x768x24"
if [ "${1:-}" = -s ]; then
  server_args=$2
  shift 2
fi
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
. "$here/run_headless.sh"
headless_scratch
cd - >/dev/null
# shellcheck disable=SC2086 # the server's arguments, one word each
x_server_start "$work" 120 $server_args || {
  cat "$work/server.txt"
  echo "Xvfb did not start"
  exit 1
}
export DISPLAY=$display
status=0
# In the background: a TERM to this script is taken at once.
"$@" &
wait $! || status=$?
# A failure with the server gone is the server's, not the command's: say so,
# with what the server said.
if [ "$status" != 0 ] && ! { x_server_ours "$server" && running "$server"; }; then
  echo "the X server $display ended while the command ran; it said:"
  tail -n 20 "$work/server.txt"
fi
exit "$status"
