#!/usr/bin/env bash
# No program of the device waits for another that does not answer. On a
# desktop with a window manager, PROGRAM starts in front of the program that
# stood there, comes in front of it again when the person chooses its window
# (and is closed by the window manager then), and, started again, ends by
# SIGTERM, beside that program as it is in each row:
#   answering  FRONT_PROGRAM answers (each step's measure);
#   own        PROGRAM's own first copy, stopped (SIGSTOP, as Ctrl-Z or a
#              debugger stops it);
#   stopped    FRONT_PROGRAM, stopped;
#   held       FRONT_PROGRAM, its window thread held in a wait of its own (a
#              FIFO nobody writes to).
# Each step ends within 4 s more than the same step in the answering row
# (of the starts a row makes, its shortest against the answering row's
# longer; a step past that taken up to three times more, the shortest
# kept; more where that step itself took longer, on a loaded machine):
# the start shows a window of the program's own (a second start
# beside its stopped copy starts on its own), the close and SIGTERM end it
# with status 0, each writing every FILE (device paths) anew. Then, on a
# device of its own, PROGRAM started again beside its first copy answering
# hands over to it: the second start ends with status 0 and no window of
# its own, and the first copy (the setup program's with its welcome box
# open) stands in front. LIMIT_MS only tells an end from a hang. With
# KS_LOAD=N, N busy processes a processor run beside the programs, as on a
# loaded machine.
#   programs_not_answering.sh FRONT_PROGRAM PROGRAM LIMIT_MS FILE...
set -eu
front_program=$1
program=$2
limit_ms=$3
shift 3
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
. "$here/test_steps.sh"
steps_scratch

x_server "$work" 1024x768x24
export DISPLAY=$display
window_manager
if [ "${KS_LOAD:-0}" != 0 ]; then
  for ((busy = KS_LOAD * $(nproc); busy > 0; busy--)); do
    bash -c 'while :; do :; done' &
  done
fi
device=$work/device
export DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT=$device
hold=$work/hold

# launch NAME EXECUTABLE [ARGUMENT]: starts it, its output in $work/NAME.txt;
# sets $launched to its process.
launch() {
  local name=$1
  shift
  "$@" >"$work/$name.txt" 2>&1 &
  launched=$!
  now_ms launched_at
}

# window PID: the program's window shown on the desktop, if any (one
# process a look: a look comes many times a second).
window() { xdotool search --onlyvisible --limit 1 --pid "$1" 2>/dev/null; }

# listed PID: the program has a slot of the device, whose list names it. A
# program lists its windows there before it shows them: the desktop is
# asked only from then on.
listed() {
  local list
  for list in "$DEVICE_ROOT"/.runtime/windows/slot-*.windows; do
    ! has_line "^pid"$'\t'"$1\$" "$list" || return 0
  done
  return 1
}

# shown PID WHAT: waits until the program shows a window.
shown() {
  local now
  until listed "$1" && [ -n "$(window "$1")" ]; do
    running "$1" || fail "$2: ended with no window shown"
    now_ms now
    [ $((now - launched_at)) -lt $((limit_ms * 3)) ] || fail "$2: no window shown in $((now - launched_at)) ms"
    nap 0.02
  done
}

# in_front PID: the device's front is that program's (its slot's list names
# its process; the foreground list's first line, its slot).
in_front() {
  local list slot
  read -r slot _ <"$DEVICE_ROOT/.runtime/windows/foreground" 2>/dev/null || return 1
  list=$DEVICE_ROOT/.runtime/windows/slot-$slot.windows
  [ -f "$list" ] && has_line "^pid"$'\t'"$1\$" "$list"
}

# choose PID: the person chooses the program's window (the window manager
# activates it, and the program takes the device's front).
choose() {
  local now started
  now_ms started
  wmctrl -i -a "$(window "$1")"
  until in_front "$1"; do
    now_ms now
    [ $((now - started)) -lt $((limit_ms * 3)) ] || fail "the program $1 did not come in front when chosen"
    nap 0.02
  done
}

# ended PID WHAT FROM: waits for the program's end; sets $took (ms since
# FROM) and $status.
ended() {
  local now
  while running "$1"; do
    now_ms now
    [ $((now - $3)) -lt $((limit_ms * 3)) ] || fail_running "$1" "$2: still running $((now - $3)) ms after it was asked to end"
    nap 0.02
  done
  now_ms now
  took=$((now - $3))
  status=0
  wait "$1" || status=$?
}

# marked WHAT: the moment before a step, as the file $work/mark's time.
# The clock that stamps a file's change moves in ticks of a few
# milliseconds, and a program's end may write its files within the tick
# the mark was made in, leaving them no newer than it: the step waits for
# the next tick (a file written in it is newer than the mark).
marked() {
  echo "$1" >"$work/mark"
  until echo "$1" >"$work/tick" && [ "$work/tick" -nt "$work/mark" ]; do :; done
}

# written WHAT SINCE: every FILE was written since the marker SINCE.
written() {
  local file
  for file in "${files[@]}"; do
    [ "$device/$file" -nt "$2" ] || fail "$1: $file was not written"
  done
}
files=("$@")

# answer PID ROW / not_answering PID ROW: the program in front goes on (its
# window thread let go), or stops answering as the row says.
answer() {
  case $2 in
    own | stopped) kill -CONT "$1" ;;
    held)
      exec {writer}>"$hold"
      rm -f "$hold" "$hold.held"
      exec {writer}>&-
      ;;
  esac
}
not_answering() {
  case $2 in
    own | stopped)
      kill -STOP "$1"
      until has_line '^State:.*T' "/proc/$1/status"; do nap 0.01; done
      ;;
    held)
      mkfifo "$hold"
      until [ -e "$hold.held" ]; do nap 0.01; done
      ;;
  esac
}

# A first start makes the device's files; its first-use work is no step of
# the table.
launch setup "$program"
pid=$launched
shown "$pid" "the first start"
now_ms asked
wmctrl -i -c "$(window "$pid")"
ended "$pid" "the first start" "$asked"
[ "$status" = 0 ] || fail "the first start ended with status $status"

launch front "$front_program" "$hold"
front=$launched
shown "$front" "the front program"

# start_beside NAME ROW: PROGRAM started (its output $work/NAME.txt) until
# it shows its window; sets $pid and $started_in (the start, in ms).
start_beside() {
  launch "$1" "$program"
  pid=$launched
  shown "$pid" "$2: the start"
  now_ms now
  started_in=$((now - launched_at))
}

# closed ROW [AGAIN]: PROGRAM started in front of the other program, which then
# comes in front again, stops answering as ROW says, and has the person
# close PROGRAM's window through the window manager; sets $started_in and
# $took (the close). The other program does not answer
# before or after. Its output is $work/ROW-closed[AGAIN].txt.
closed() {
  start_beside "$1-closed${2:-}" "$1"
  # The one that does not answer came in front meanwhile (while it answered):
  # the person chooses this program's window again and closes it.
  answer "$other" "$1"
  choose "$other"
  not_answering "$other" "$1"
  marked "$1"
  now_ms asked
  wmctrl -i -a "$(window "$pid")"
  wmctrl -i -c "$(window "$pid")"
  ended "$pid" "$1: the close" "$asked"
  [ "$status" = 0 ] || fail "$1: the close ended it with status $status"
  written "$1: the close" "$work/mark"
}

# terminated ROW [AGAIN]: PROGRAM started beside the other program, not
# answering, and ended by SIGTERM; sets $started_in and $took (the end).
terminated() {
  start_beside "$1-terminated${2:-}" "$1"
  marked "$1"
  now_ms asked
  kill -TERM "$pid"
  ended "$pid" "$1: SIGTERM" "$asked"
  [ "$status" = 0 ] || fail "$1: SIGTERM ended it with status $status"
  written "$1: SIGTERM" "$work/mark"
}

# allowed ROW STEP: the row's step took at most 4 s more than beside a
# program that answers, or, on a machine so loaded or a build so slow that
# the step itself takes longer, as much more as the step took there: a wait
# for the other program shows (a request waits 6 s for one that does not
# answer), a busy machine's noise (seen over 2 s) does not.
allowed() {
  local base=${took_in[answering.$2]}
  [ "${took_in[$1.$2]}" -le $((base + (base > 4000 ? base : 4000))) ]
}

# shorter NAME MS: keeps the shorter of the two.
shorter() { [ "${took_in[$1]}" -le "$2" ] || took_in[$1]=$2; }

declare -A took_in
report=""
for row in answering own stopped held; do
  other=$front
  if [ "$row" = own ]; then
    launch first "$program"
    other=$launched
    shown "$other" "$row: the first copy"
  fi
  choose "$other"
  not_answering "$other" "$row"

  closed "$row"
  took_in[$row.start]=$started_in
  took_in[$row.close]=$took
  terminated "$row"
  took_in[$row.term]=$took
  # The two starts' times: the row keeps the shorter, the answering row the
  # longer, so one start slow on a busy machine decides nothing.
  if [ "$row" = answering ]; then
    [ "$started_in" -le "${took_in[$row.start]}" ] || took_in[$row.start]=$started_in
  else
    shorter "$row.start" "$started_in"
    # A step past its allowance is taken again, up to three times more, and
    # the shortest kept: a wait for the other program shows every time, a
    # busy machine's noise seldom does so often (beside other sanitized
    # programs starting, two starts in a row have taken 5 s against 1 s for
    # the answering row's). A close and an end each start the program, so
    # both take the start again too.
    for again in 1 2 3; do
      if ! allowed "$row" close || ! allowed "$row" start; then
        closed "$row" "-again$again"
        shorter "$row.close" "$took"
        shorter "$row.start" "$started_in"
      fi
      if ! allowed "$row" term; then
        terminated "$row" "-again$again"
        shorter "$row.term" "$took"
        shorter "$row.start" "$started_in"
      fi
    done
  fi

  answer "$other" "$row"
  if [ "$row" = own ]; then
    now_ms asked
    kill -TERM "$other"
    ended "$other" "$row: the first copy" "$asked"
  fi
  for output in "$work"/"$row"-*.txt; do
    ! has_line 'Sanitizer|runtime error|X Error|XIO|^script: ' "$output" || fail "$row: a failure was reported"
  done
  for step in start close term; do
    allowed "$row" "$step" ||
      fail "$row: $step took ${took_in[$row.$step]} ms against ${took_in[answering.$step]} ms beside a program that answers"
  done
  report+="$row: start ${took_in[$row.start]} ms, close ${took_in[$row.close]} ms, SIGTERM ${took_in[$row.term]} ms; "
done

# A second start beside its first copy answering hands over to it, on a
# device of its own: the setup program's first copy shows its welcome box.
export DEVICE_ROOT=$work/copy
launch first "$program"
first=$launched
shown "$first" "copy: the first copy"
launch second "$program"
second=$launched
while running "$second"; do
  [ -z "$(window "$second")" ] || fail "copy: the second start showed a window of its own"
  now_ms now
  [ $((now - launched_at)) -lt $((limit_ms * 3)) ] || fail "copy: the second start still runs after $((now - launched_at)) ms"
done
ended "$second" "copy: the second start" "$launched_at"
[ "$status" = 0 ] || fail "copy: the second start ended with status $status"
handed=$took
until in_front "$first"; do
  now_ms now
  [ $((now - launched_at)) -lt $((limit_ms * 3)) ] || fail "copy: the first copy did not come in front"
  nap 0.02
done
echo "${report}copy: handed over in $handed ms"
