# The steps the tests that run programs and X servers of their own share,
# for their scripts to source (bash):
#   steps_scratch   a scratch folder, $work; on exit, also when the test is
#                   stopped (SIGTERM), every process the script started in
#                   the background and has not waited for is killed and the
#                   folder removed
#   nap, has_line, now_ms
#                   steps without starting a process (without_processes.sh)
#   fail MESSAGE    says MESSAGE and the end of what the programs wrote
#                   ($work/errors.txt, $work/*/errors.txt), and fails
#   leak_check_crashed FILE
#                   whether a sanitizer-built program's output FILE ends
#                   with the leak check's own fatal error and no leak found
#   x_server DIR SCREEN
#                   an X server of its own (Xvfb, SCREEN as its -screen
#                   takes it) on a display free on this machine, its output
#                   in DIR: sets $server (its pid) and $display (":N") once
#                   it takes connections

. "$(dirname "${BASH_SOURCE[0]}")/without_processes.sh"

steps_scratch() {
  work=$(mktemp -d)
  trap steps_end EXIT
  trap 'exit 143' TERM INT HUP
}

steps_end() {
  local pid
  for pid in $(jobs -p); do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}


fail() {
  echo "$1"
  tail -n 20 "$work"/errors.txt "$work"/*/errors.txt 2>/dev/null || true
  exit 1
}

# The leak check's tracer stops every thread as a program exits; stopping
# the threads a desktop library still ends then, it now and then crashes
# itself ("Tracer caught signal 11") and the program ends with status 1
# though nothing leaked. A script may run such a case again once; a leak
# found still fails.
leak_check_crashed() {
  has_line 'LeakSanitizer has encountered a fatal error' "$1" && ! has_line 'detected memory leaks' "$1"
}

x_server() {
  local started now
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3>"$1/display" 2>"$1/server.txt" &
  server=$!
  now_ms started
  until [ -s "$1/display" ]; do
    running "$server" || fail "the X server did not start: $(cat "$1/server.txt")"
    now_ms now && [ $((now - started)) -lt 30000 ] || fail "the X server did not start in 30 s"
    nap 0.02
  done
  display=":$(head -n 1 "$1/display")"
}
