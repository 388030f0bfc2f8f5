# The steps every headless scripted run of a program shares, for the test
# scripts to source (bash):
#   headless_scratch                  a scratch folder, $work, made the
#                                     current folder; however the script
#                                     ends (done, failed, or stopped by
#                                     TERM, INT or HUP: a test runner's
#                                     limit, a person's Ctrl-C), what it
#                                     started is ended and the folder
#                                     removed (headless_end)
#   headless_scratch_also FOLDER      FOLDER goes with $work
#   headless_end                      ends what the script started, and what
#                                     that started: TERM (a program ends as
#                                     its window's close ends it, an X server
#                                     removing its socket), then KILL for
#                                     what still runs 10 s later; an X server
#                                     started by x_server_start (x_servers.sh)
#                                     and killed has its socket removed
#   headless_run PROGRAM SCRIPT PATTERN [VARIABLE=VALUE...] [-- ARGUMENT...]
#                                     runs PROGRAM (with the ARGUMENTs) headless
#                                     from SCRIPT (with SCRIPT empty, from none:
#                                     the program runs its own) on a device of
#                                     its own ($work/device), with the settings
#                                     given;
#                                     what it writes goes to $work/errors.txt;
#                                     fails, showing it, when the program fails
#                                     or writes a line that matches PATTERN
#                                     (extended regex)
#   headless_shots SCRIPT PATTERN     every screenshot SCRIPT names (matches
#                                     of PATTERN) was written and is not
#                                     empty; sets $shots
#   headless_shots_named NAME...      each NAME.png was written and is not empty
#   pixels FILE [WxH+X+Y [SHRINK]]    FILE's pixels (PNG or binary PPM) as
#                                     raw 8-bit RGB, row after row: the whole
#                                     picture or the rectangle, shrunk SHRINK
#                                     times (the pixels tool, $KS_PIXELS);
#                                     fails with a message when it cannot
#                                     read them
#   pixel FILE X Y                    the pixel at (X, Y) as "R G B"; nothing,
#                                     failing, when it cannot be read
#   brightness FILE X Y               that pixel's red + green + blue
#   nap, has_line, now_ms             steps without starting a process
#                                     (without_processes.sh)
#   $run_limit_s                      how long one whole program run may take
#                                     before it counts as a hang: the build's
#                                     figure for its tests (KS_RUN_LIMIT_S,
#                                     larger in a sanitizer build), a minute
#                                     when the script is run by hand
#   headless_limited PROGRAM NAME LIMIT_S LINE...
#                                     runs PROGRAM headless from a script of
#                                     the LINEs ($work/NAME.script) on a device
#                                     of its own ($work/NAME), what it writes
#                                     going to $work/NAME.out, stopped after
#                                     LIMIT_S seconds (a limit that only tells
#                                     a hang); fails, showing what it wrote,
#                                     when it was still running or did not end
#                                     well
# Each fails the sourcing script (exit 1) with a message.

headless_here=${BASH_SOURCE[0]%/*}
[ "$headless_here" != "${BASH_SOURCE[0]}" ] || headless_here=.
# shellcheck source-path=SCRIPTDIR source=without_processes.sh
. "$headless_here/without_processes.sh"
# shellcheck source-path=SCRIPTDIR source=x_servers.sh
. "$headless_here/x_servers.sh"

run_limit_s=${KS_RUN_LIMIT_S:-60}

pixels() { "${KS_PIXELS:?names no pixels tool (testing/pixels)}" "$@"; }

pixel() {
  local bytes
  bytes=$(pixels "$1" "1x1+$2+$3" | od -An -tu1) && [ -n "$bytes" ] || return 1
  # shellcheck disable=SC2086 # the three numbers on one line
  echo $bytes
}

brightness() {
  local r g b
  read -r r g b < <(pixel "$@") && [ -n "$b" ] && echo $((r + g + b))
}

headless_scratch() {
  work=
  headless_more=()
  trap 'headless_end; cd /; headless_remove' EXIT
  # The exit runs the trap above; the status says which signal it was.
  trap 'end_on_signal 129' HUP
  trap 'end_on_signal 130' INT
  trap 'end_on_signal 143' TERM
  scratch_folder
  cd "$work"
}

headless_scratch_also() { headless_more+=("$1"); }

# The scratch folder and those that go with it, by one rm (none for none).
headless_remove() {
  local folders=("${headless_more[@]}")
  [ -z "$work" ] || folders+=("$work")
  [ "${#folders[@]}" = 0 ] || rm -rf "${folders[@]}"
}

# headless_started: sets $started to the processes below this shell still
# running (ended ones not yet waited for left out), read from each one's
# children in /proc; where the kernel does not list them, from ps.
headless_started() {
  local pid task found more kids=("$$")
  started=
  if [ ! -r "/proc/$$/task/$$/children" ]; then
    started=$(headless_started_ps)
    return 0
  fi
  while [ "${#kids[@]}" -gt 0 ]; do
    more=()
    for pid in "${kids[@]}"; do
      for task in /proc/"$pid"/task/*/children; do
        found=()
        # The list ends without a newline.
        { read -r -a found <"$task"; } 2>/dev/null || true
        more+=("${found[@]}")
      done
    done
    kids=()
    for pid in "${more[@]}"; do
      [ "$pid" != "$BASHPID" ] || continue
      kids+=("$pid")
      ! running "$pid" || started="$started $pid"
    done
  done
}

# The same from ps, but for the subshell's own.
headless_started_ps() {
  local table
  table=$(ps -e -o pid=,ppid=,stat=) || return 0
  awk -v top=$$ -v self="$BASHPID" '{ parent[$1] = $2; state[$1] = $3 }
    END {
      for (p in parent) {
        if (p == self || state[p] ~ /^Z/) continue
        for (q = parent[p]; q > 1 && q != self && (q in parent); q = parent[q]) if (q == top) { print p; break }
      }
    }' <<<"$table" || true
}

headless_end() {
  local pids alive p end=$((SECONDS + 10)) started
  headless_started
  pids=$started
  [ -n "$pids" ] || {
    x_servers_end
    return 0
  }
  # shellcheck disable=SC2086 # one word a process
  kill -TERM $pids 2>/dev/null || true
  while :; do
    alive=
    for p in $pids; do
      ! running "$p" || alive="$alive $p"
    done
    [ -n "$alive" ] || break
    [ "$SECONDS" -lt "$end" ] || break
    nap 0.1
  done
  # shellcheck disable=SC2086
  [ -z "$alive" ] || kill -KILL $alive 2>/dev/null || true
  x_servers_end
}

headless_run() {
  local program=$1 script=$2 pattern=$3
  shift 3
  local settings=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  local status=0 script_setting=(-u DEVICE_SCRIPT)
  [ -z "$script" ] || script_setting=(DEVICE_SCRIPT="$script")
  # In the background: a TERM to this script is taken at once.
  env "${script_setting[@]}" DEVICE_BACKEND=headless DEVICE_ROOT="$work/device" "${settings[@]}" "$program" "$@" \
    2>"$work/errors.txt" &
  wait $! || status=$?
  if [ "$status" != 0 ]; then
    cat "$work/errors.txt"
    exit 1
  fi
  if grep -qE "$pattern" "$work/errors.txt"; then
    cat "$work/errors.txt"
    exit 1
  fi
}

headless_shots() {
  local script=$1 pattern=$2 shot
  shots=$(grep -oE "$pattern" "$script" | sort -u)
  for shot in $shots; do
    [ -s "$shot" ] || {
      echo "missing screenshot $shot"
      exit 1
    }
  done
}

headless_shots_named() {
  local shot
  for shot in "$@"; do
    [ -s "$shot.png" ] || {
      echo "missing screenshot $shot.png"
      exit 1
    }
  done
}

headless_limited() {
  local program=$1 name=$2 limit=$3 status=0
  shift 3
  printf '%s\n' "$@" >"$work/$name.script"
  # In the background: a TERM to this script is taken at once.
  DEVICE_BACKEND=headless DEVICE_ROOT="$work/$name" DEVICE_SCRIPT="$work/$name.script" \
    timeout "$limit" "$program" >"$work/$name.out" 2>&1 &
  wait $! || status=$?
  if [ "$status" = 124 ]; then
    echo "$name: the program was still running after $limit s"
    cat "$work/$name.out"
    exit 1
  fi
  if [ "$status" != 0 ]; then
    echo "$name: status $status"
    cat "$work/$name.out"
    exit 1
  fi
}
