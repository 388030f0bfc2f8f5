# The steps the tests that run programs and X servers of their own share,
# for their scripts to source (bash):
#   steps_scratch   a scratch folder, $work; on exit, also when the test is
#                   stopped (SIGTERM), every process the script started in
#                   the background and has not waited for is killed, but
#                   for its X servers, which end as x_server_end ends them,
#                   and the folder removed
#   nap, has_line, now_ms
#                   steps without starting a process (without_processes.sh)
#   fail MESSAGE    says MESSAGE and the end of what the programs wrote
#                   ($work/errors.txt, $work/*/errors.txt), and fails
#   fail_running PID MESSAGE
#                   fails as fail does for a program PID that did not end,
#                   showing where each of its threads is held (threads_of)
#   leak_check_crashed FILE
#                   whether a sanitizer-built program's output FILE ends
#                   with the leak check's own fatal error and no leak found
#   x_server DIR SCREEN
#                   an X server of its own (Xvfb, SCREEN as its -screen
#                   takes it) on a display free on this machine, its output
#                   in DIR: sets $server (its pid) and $display (":N") once
#                   it takes connections
#   x_server_end    ends it (x_servers.sh): SIGTERM, so that it removes its
#                   socket
#   test_programs FOLDER
#                   the names of the test programs of the build's tests
#                   FOLDER, one a line in order: those its test_programs.txt
#                   lists, or without that list its *_tests
#   window_manager  a window manager (openbox) on $DISPLAY, its output in
#                   $work/wm.txt: sets $wm (its pid) once it runs
#                   (window_manager_start, x_servers.sh)

# Sourced by a path with its folder in it: the folder, without a dirname.
. "${BASH_SOURCE[0]%/*}/without_processes.sh"
. "${BASH_SOURCE[0]%/*}/x_servers.sh"

steps_scratch() {
  work=
  trap steps_end EXIT
  trap 'end_on_signal 143' TERM INT HUP
  scratch_folder
}

steps_end() {
  local pid
  for pid in $(jobs -p); do
    [ -n "${x_started[$pid]:-}" ] || kill -9 "$pid" 2>/dev/null || true
  done
  x_servers_end
  wait 2>/dev/null || true
  [ -z "$work" ] || rm -rf "$work"
}


fail() {
  echo "$1"
  tail -n 20 "$work"/errors.txt "$work"/*/errors.txt 2>/dev/null || true
  exit 1
}

fail_running() {
  fail "$2; its threads:
$(threads_of "$1")"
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
  x_server_start "$1" 30 -screen 0 "$2" || fail "the X server did not start in 30 s: $(cat "$1/server.txt")"
}

test_programs() {
  local line
  if [ -f "$1/test_programs.txt" ]; then
    while read -r line; do [ -z "$line" ] || echo "${line##*/}"; done <"$1/test_programs.txt" | sort
  else
    (cd "$1" && for line in *_tests; do [ -x "$line" ] && echo "$line"; done)
  fi
}

window_manager() {
  window_manager_start "$work" || fail "the window manager did not start: $(cat "$work/wm.txt")"
}
