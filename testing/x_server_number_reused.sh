#!/usr/bin/env bash
# x_server_end (x_servers.sh) signals only the server it started: once a
# server has ended by itself and bash has taken its status, its process
# number may be given to another test's process, which is left alone; a
# server that runs is ended.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/without_processes.sh"
. "$(dirname "${BASH_SOURCE[0]}")/x_servers.sh"
work=$(mktemp -d)
other=
trap 'x_servers_end; kill -9 $(jobs -p) $other 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'end_on_signal 143' TERM INT HUP
fail() {
  echo "FAIL: $1"
  exit 1
}

# A server that ends by itself, its status taken: its number is free.
x_server_start "$work" 120 -screen 0 64x64x24 || fail "Xvfb did not start: $(cat "$work/server.txt")"
gone=$server
kill -9 "$gone"
wait "$gone" 2>/dev/null || true
# Another process under that number: numbers come round only after
# thousands of starts, so the test gives the server's record to a process
# of its own, as the number's reuse would.
# Not a child of this script, as another test's process is not.
(sleep 300 >/dev/null 2>&1 & echo $! >"$work/other")
other=$(<"$work/other")
x_started[$other]=${x_started[$gone]}
x_ticks[$other]=${x_ticks[$gone]:-}
unset "x_started[$gone]" "x_ticks[$gone]"
x_server_end "$other"
running "$other" || fail "the process given the ended server's number was ended"

# A server that runs is still ended. (Its socket is not looked at: another
# test's server may have taken the display since.)
x_server_start "$work" 120 -screen 0 64x64x24 || fail "Xvfb did not start: $(cat "$work/server.txt")"
x_server_end
! running "$server" || fail "the server still runs"
echo "a server's end signals only the server"
