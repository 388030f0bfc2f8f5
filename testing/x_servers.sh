# X servers of a test's own, for the test scripts to source (bash; after
# without_processes.sh). A server ends as a desktop session ends its server,
# by SIGTERM, and removes its socket in /tmp/.X11-unix itself; one that must
# be killed has its socket removed here, while no other server has taken the
# display (a server started since on the same display makes a socket of its
# own, perhaps under the killed one's inode number).
#   x_server_start DIR LIMIT_S ARGUMENT...
#                   starts Xvfb with the ARGUMENTs on a display free on this
#                   machine, its output in DIR/server.txt; once it takes
#                   connections sets $server (its pid) and $display (":N")
#                   and notes its socket; false when it ended or did not
#                   start within LIMIT_S (then ended). The script's servers
#                   take only clients that hold its cookie (XAUTHORITY,
#                   exported, a file in $work): a program that looks for its
#                   server after the server ended, and finds another test's
#                   server under the same display number, is refused there
#                   as it would be by no server at all.
#   x_server_end [PID]
#                   ends the server PID ($server by default) started here:
#                   SIGTERM, then SIGKILL for one still running 20 s later;
#                   its status is taken and nothing of it is left
#   x_servers_end   ends every server started here not ended yet
#   x_display_taken NUMBER
#                   a server runs on display NUMBER: a socket is bound to
#                   its abstract name or socket file
#   window_manager_start DIR [ARGUMENT...]
#                   starts a window manager (openbox, with the ARGUMENTs) on
#                   $DISPLAY, its output in DIR/wm.txt; once it runs sets
#                   $wm (its pid); false when it ended or did not start
#                   within 60 s (then ended). Its home folder is one of its
#                   own in DIR: it reads none of the settings of the person
#                   running the tests (which would change what a test sees)
#                   and writes its log there, not in their home.

declare -gA x_started=() x_ticks=()

x_server_start() {
  local dir=$1 limit_s=$2 started now number
  shift 2
  x_cookie
  # No GL extension (the programs draw without GL, and its software
  # renderer's load is most of a server's start) and no reset as the last
  # client leaves (which compiles the keymap again): a test run starts
  # hundreds of servers and thousands of clients.
  Xvfb -displayfd 3 -extension GLX -noreset -auth "$XAUTHORITY" "$@" -nolisten tcp 3>"$dir/display" 2>"$dir/server.txt" &
  server=$!
  x_started[$server]=-
  start_ticks "$server" "x_ticks[$server]"
  now_ms started
  until [ -s "$dir/display" ]; do
    running "$server" || {
      x_server_end "$server"
      return 1
    }
    now_ms now
    [ $((now - started)) -lt $((limit_s * 1000)) ] || {
      x_server_end "$server"
      return 1
    }
    nap 0.02
  done
  read -r number <"$dir/display"
  display=":$number"
  x_started[$server]="$number $(stat -c %i "/tmp/.X11-unix/X$number" 2>/dev/null || echo 0)"
}

# x_cookie: the script's cookie file, made once: one entry (for any address
# and display: family 0xffff, both empty) of 16 random bytes.
x_cookie() {
  [ -z "${x_cookie_file:-}" ] || return 0
  x_cookie_file="${work:?}/x-cookie"
  local bytes="" i
  for ((i = 0; i < 16; i++)); do printf -v bytes '%s\\x%02x' "$bytes" $((SRANDOM % 256)); done
  printf '%b' "\\xff\\xff\\x00\\x00\\x00\\x00\\x00\\x12MIT-MAGIC-COOKIE-1\\x00\\x10$bytes" >"$x_cookie_file"
  export XAUTHORITY=$x_cookie_file
}

x_server_end() {
  local pid=${1:-$server} noted number inode ended end=$((SECONDS + 20))
  noted=${x_started[$pid]:-}
  [ -n "$noted" ] || return 0
  # Signals go to the server only while its number is still its own: one
  # that ended by itself and whose status bash has taken may have given it
  # to another test's process.
  if x_server_ours "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    # A server stopped (SIGSTOP) takes the signal once it goes on.
    kill -CONT "$pid" 2>/dev/null || true
  fi
  while x_server_ours "$pid" && running "$pid" && [ "$SECONDS" -lt "$end" ]; do nap 0.02; done
  if x_server_ours "$pid" && running "$pid"; then
    kill -KILL "$pid" 2>/dev/null || true
    while x_server_ours "$pid" && running "$pid"; do nap 0.02; done
  fi
  ended=0
  wait "$pid" 2>/dev/null || ended=$?
  unset "x_started[$pid]" "x_ticks[$pid]"
  [ "$noted" != - ] || return 0
  # A server that ended by itself removed its own files, and the display may
  # be another server's by now, its socket perhaps under the same inode
  # number: only a killed one (status 137, also by another step) leaves
  # files to remove.
  [ "$ended" = 137 ] || return 0
  # Its socket is its own while no other server has taken the display: one
  # that has made a socket of its own, perhaps under the killed one's inode
  # number.
  read -r number inode <<<"$noted"
  if [ "$inode" != 0 ] && [ "$(stat -c %i "/tmp/.X11-unix/X$number" 2>/dev/null)" = "$inode" ] &&
    ! x_display_taken "$number"; then
    rm -f "/tmp/.X11-unix/X$number"
  fi
  if [ -f "/tmp/.X$number-lock" ] && [ "$(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)" = "$pid" ]; then
    rm -f "/tmp/.X$number-lock"
  fi
}

# x_server_ours PID: the process PID is the server started here under that
# number, not a later process given it.
x_server_ours() {
  local ticks
  start_ticks "$1" ticks && [ "$ticks" = "${x_ticks[$1]:-}" ]
}

# x_display_taken NUMBER: a socket is bound to display NUMBER's abstract name
# or socket file: a server runs there (which binds both as it starts and
# holds them while it runs).
x_display_taken() {
  local line
  while read -r line; do
    [[ $line != *" /tmp/.X11-unix/X$1" && $line != *" @/tmp/.X11-unix/X$1" ]] || return 0
  done </proc/net/unix
  return 1
}

x_servers_end() {
  local pid
  for pid in "${!x_started[@]}"; do x_server_end "$pid"; done
}

window_manager_start() {
  local dir=$1 started now
  shift
  HOME=$dir/wm-home XDG_CONFIG_HOME=$dir/wm-home/.config XDG_CACHE_HOME=$dir/wm-home/.cache \
    XDG_DATA_HOME=$dir/wm-home/.local/share \
    openbox --sm-disable "$@" --startup "touch $dir/wm-ready" >"$dir/wm.txt" 2>&1 &
  wm=$!
  now_ms started
  until [ -e "$dir/wm-ready" ]; do
    running "$wm" || return 1
    now_ms now
    [ $((now - started)) -lt 60000 ] || {
      kill "$wm" 2>/dev/null || true
      return 1
    }
    nap 0.02
  done
}
