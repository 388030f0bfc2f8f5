#!/usr/bin/env bash
# x_server_end (x_servers.sh) signals only the server it started: once a
# server has ended by itself and bash has taken its status, its process
# number may be given to another test's process, which is left alone; a
# server that runs is ended. The display an ended server gave up may be
# taken by another test's server: a client of this test is refused there.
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
# Ended as by another's signal: it removes its own files as it ends.
kill -TERM "$gone"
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

# A display given up and taken by another test's server (with a cookie of
# its own) before a client of this script looks for it: the client is
# refused there, as by no server at all, instead of running on the other
# test's screen. The other tests' servers take the lowest free numbers, and
# on a busy machine one of them takes a low number given up before the
# stand-in for it here can: the display is one far above theirs, at random,
# and another is tried when one is in use.
taken=""
for try in 1 2 3; do
  until
    number=$((1000 + SRANDOM % 30000))
    x_server_start "$work" 120 ":$number" -screen 0 64x64x24
  do
    has_line "already active|in use" "$work/server.txt" || fail "Xvfb did not start: $(cat "$work/server.txt")"
  done
  x_server_end
  rm -rf "$work/other-test"
  mkdir "$work/other-test"
  (
    work=$work/other-test x_cookie_file=""
    trap 'x_servers_end' EXIT
    x_server_start "$work" 120 ":$number" -screen 0 64x64x24 && echo up >"$work/state" || echo taken >"$work/state"
    until [ -e "$work/done" ]; do nap 0.05; done
  ) &
  helper=$!
  until [ -s "$work/other-test/state" ] || ! running "$helper"; do nap 0.05; done
  [ -s "$work/other-test/state" ] || fail "the other test's server ended without a word: $(cat "$work/other-test/server.txt")"
  if [ "$(<"$work/other-test/state")" = up ]; then
    taken=yes
    DISPLAY=":$number" xdotool getmouselocation >"$work/client.txt" 2>&1 && shown=yes || shown=""
  fi
  : >"$work/other-test/done"
  wait
  [ -z "$taken" ] || break
done
[ -n "$taken" ] || fail "another test took the display each time before the other server could"
[ -z "$shown" ] || fail "a client found another test's server on its ended server's display: $(<"$work/client.txt")"
echo "a server's end signals only the server; a client is refused by another test's server on the display"
