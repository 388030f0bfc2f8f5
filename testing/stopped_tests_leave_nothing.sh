#!/usr/bin/env bash
# Every test program stopped by SIGTERM at any moment of its run (a test's
# set-up, a child program running, a fork, a tool of its own at work, an X
# server of its own, its output captured) leaves its TMPDIR empty and
# nothing of its own elsewhere, says that it was stopped (and no failure
# after that: the stop ends its children, not its tests), and ends within
# LIMIT_S of the signal. Outside TMPDIR, what the run's processes held in
# /tmp and /tmp/.X11-unix while it ran (looked at every 0.2 s and as it is
# stopped by the HELD tool, testing/held_outside.cpp: GoogleTest's capture
# files, their X servers' sockets) must be gone after it, and its X servers
# ended, unless something else made the entry anew since (other tests of
# the machine run meanwhile, and may use the same display: a socket is the
# run's server's while no other server holds the display). Each run has a
# TMPDIR of its own; the program runs its tests over and over and is
# stopped at a random moment 0.5-5 s in.
# The programs named always run, at MOMENTS moments each, and OTHERS more
# picked at random from the test programs of TESTS_FOLDER (test_steps.sh)
# at one moment each; KS_STOP_SEED repeats a run's choices (the seed is
# printed). With --below-child=PROGRAM:FILTER one more run of PROGRAM's
# tests FILTER (GTEST_FILTER) is stopped at the moment an X server below one
# of its children (a death test's child's own) holds its socket.
#   stopped_tests_leave_nothing.sh --held=HELD [--below-child=PROGRAM:FILTER] TESTS_FOLDER LIMIT_S MOMENTS OTHERS PROGRAM...
set -eu
usage() {
  echo "usage: stopped_tests_leave_nothing.sh --held=HELD [--below-child=PROGRAM:FILTER] TESTS_FOLDER LIMIT_S MOMENTS OTHERS PROGRAM..."
  exit 2
}
held=${1#--held=}
[ "$held" != "$1" ] && [ -x "$held" ] || usage
shift
below_child=
if [ "${1#--below-child=}" != "${1:-}" ]; then
  below_child=${1#--below-child=}
  [[ $below_child == ?*:?* ]] || usage
  shift
fi
[ $# -ge 4 ] || usage
folder=$1
limit_s=$2
moments=$3
others=$4
shift 4
named=("$@")
. "${BASH_SOURCE[0]%/*}/test_steps.sh"
steps_scratch

seed=${KS_STOP_SEED:-$((RANDOM * 32768 + RANDOM))}
echo "seed $seed (KS_STOP_SEED=$seed repeats these choices)"
RANDOM=$seed

runs=()
for name in "${named[@]}"; do
  [ -x "$folder/$name" ] || fail "no test program $folder/$name"
  for ((i = 0; i < moments; i++)); do runs+=("$name"); done
done
rest=()
while read -r f; do
  [[ " ${named[*]} " == *" $f "* ]] || rest+=("$f")
done < <(test_programs "$folder")
for ((n = 0; n < others && ${#rest[@]} > 0; n++)); do
  i=$((RANDOM % ${#rest[@]}))
  runs+=("${rest[$i]}")
  rest=("${rest[@]:0:$i}" "${rest[@]:$((i + 1))}")
done
if [ -n "$below_child" ]; then
  [ -x "$folder/${below_child%%:*}" ] || fail "no test program $folder/${below_child%%:*}"
  runs+=("$below_child")
fi

# failure_line TEXT: a line of TEXT is one of GoogleTest's failure lines
# ("FILE:LINE: Failure", "[  FAILED  ]"); in what a program wrote after its
# stop's line, not that line itself, which names the test (whose name may
# end in "Failure" too).
failure_line() {
  local line
  while IFS= read -r line; do
    [[ $line =~ :[0-9]*:\ Failure$ || $line =~ ^\[\ \ FAILED\ \ \] ]] && return 0
  done <<<"$1"
  return 1
}

# stop RUN PROGRAM MS: runs PROGRAM in a TMPDIR of its own ($work/tmp-RUN,
# made before), stops it MS ms in, and notes in $work/RUN.result what went
# wrong (nothing when all went well). PROGRAM:FILTER runs only the tests
# FILTER, stopped as an X server below one of its children runs (MS is then
# the longest wait for that).
stop() {
  local run=$1 program=${2%%:*} ms=$3 tmp="$work/tmp-$1" out="$work/$1.out" pid started now status=0 watched=0
  local path inode display server since ticks after left filter="*" moment=() when="at $3 ms"
  if [ "$2" != "$program" ]; then
    filter=${2#*:}
    moment=(--at-server-below-child)
    when="as an X server below a child ran"
  fi
  GTEST_FILTER=$filter TMPDIR=$tmp "$folder/$program" --gtest_repeat=-1 >"$out" 2>&1 &
  pid=$!
  now_ms started
  "$held" "${moment[@]}" "$pid" $((started + ms)) >"$work/$run.held" 2>"$work/$run.held-errors" || watched=$?
  kill -TERM "$pid" 2>/dev/null || true
  now_ms started
  while running "$pid"; do
    now_ms now
    if [ $((now - started)) -gt $((limit_s * 1000)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "$program stopped $when: still running ${limit_s} s after the signal" >"$work/$run.result"
      wait "$pid" 2>/dev/null || true
      return
    fi
    nap 0.02
  done
  wait "$pid" 2>/dev/null || status=$?
  shopt -s nullglob dotglob
  left=("$tmp"/*)
  # The stop's own line and what the program wrote after it.
  after=$(sed -n '/^stopped by signal/,$p' "$out")
  {
    if [ "$watched" != 0 ]; then
      echo "$program stopped $when: what it held outside its TMPDIR was not watched (status $watched):"
      sed 's/^/  /' "$work/$run.held-errors"
    fi
    if [ ${#left[@]} -gt 0 ]; then
      echo "$program stopped $when left in its TMPDIR:"
      (cd "$tmp" && find . -maxdepth 3 | sed 's/^/  /' | head -n 20)
    fi
    # An X server's socket is its own while no other server has taken the
    # display: another test's server may have, its socket under the same
    # inode number. A server that has ended is not running even while its
    # status is not yet taken: one below a child of the run's is left to
    # the machine's first process, which takes it when it will. Each thing
    # held is a line of its own.
    while read -r path inode display server since; do
      if [ -n "$since" ] && start_ticks "$server" ticks && [ "$ticks" = "$since" ] && running "$server"; then
        echo "$program stopped $when left its X server $server running"
      elif [ -e "$path" ] && [ "$(stat -c %i "$path" 2>/dev/null)" = "$inode" ] &&
        { [ -z "$display" ] || ! x_display_taken "$display"; }; then
        echo "$program stopped $when left $path"
      fi
    done <"$work/$run.held"
    if [ "$status" = 143 ] && [[ $'\n'$after != *$'\n'"stopped by signal 15 while running"* ]]; then
      echo "$program stopped $when ended by the signal without saying so; it wrote:"
      tail -n 5 "$out" | sed 's/^/  /'
    elif failure_line "$after"; then
      echo "$program stopped $when reported failures after the stop (its children ended by it):"
      head -n 8 <<<"$after" | sed 's/^/  /'
    elif [ "$status" != 143 ]; then
      echo "$program stopped $when ended with status $status, not as the signal ends it; it wrote:"
      tail -n 5 "$out" | sed 's/^/  /'
    fi
  } >"$work/$run.result"
  if [ -s "$work/$run.result" ]; then
    grep -a 'stopped by signal\|stopped after' "$out" | sed 's/^/  /' >>"$work/$run.result" || true
  fi
}

# Two at a time: the programs themselves run several threads and children.
tmps=()
for ((i = 0; i < ${#runs[@]}; i++)); do tmps+=("$work/tmp-$i"); done
mkdir "${tmps[@]}"
# The pipe nap waits on, made here once for every run to share.
nap 0
run=0
stops=()
for program in "${runs[@]}"; do
  if [ "$program" = "$below_child" ]; then
    ms=60000
    echo "$program: SIGTERM as an X server below a child runs"
  else
    ms=$((500 + RANDOM % 4501))
    echo "$program: SIGTERM at $ms ms"
  fi
  while
    busy=0
    for pid in "${stops[@]}"; do ! running "$pid" || busy=$((busy + 1)); done
    [ "$busy" -ge 2 ]
  do wait -n || true; done
  stop "$run" "$program" "$ms" &
  stops+=($!)
  run=$((run + 1))
done
wait

failed=0
for ((i = 0; i < run; i++)); do
  if [ -s "$work/$i.result" ]; then
    cat "$work/$i.result"
    failed=1
  elif [ ! -e "$work/$i.result" ]; then
    echo "run $i gave no result"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "every stopped test program said so and left its TMPDIR empty and nothing of its own outside it"
