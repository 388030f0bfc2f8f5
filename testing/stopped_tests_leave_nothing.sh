#!/usr/bin/env bash
# Every test program stopped by SIGTERM at any moment of its run (a test's
# set-up, a child program running, a fork, a tool of its own at work, an X
# server of its own, its output captured) leaves its TMPDIR empty and
# nothing of its own elsewhere, says that it was stopped (and no failure
# after that: the stop ends its children, not its tests), and ends within
# LIMIT_S of the signal. Outside TMPDIR, what the run's processes held in
# /tmp and /tmp/.X11-unix while it ran (looked at every 0.2 s and as it is
# stopped: GoogleTest's capture files, their X servers' sockets) must be
# gone after it, and its X servers ended, unless something else made the
# entry anew since (other tests of the machine run meanwhile, and may use
# the same display: a socket is the run's server's while no other server
# holds the display). Each run has a TMPDIR of its own; the program runs its
# tests over and over and is stopped at a random moment 0.5-5 s in.
# The programs named always run, at MOMENTS moments each, and OTHERS more
# picked at random from the test programs of TESTS_FOLDER (test_steps.sh)
# at one moment each; KS_STOP_SEED repeats a run's choices (the seed is
# printed).
#   stopped_tests_leave_nothing.sh TESTS_FOLDER LIMIT_S MOMENTS OTHERS PROGRAM...
set -eu
folder=$1
limit_s=$2
moments=$3
others=$4
shift 4
named=("$@")
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

seed=${KS_STOP_SEED:-$((RANDOM * 32768 + RANDOM))}
echo "seed $seed (KS_STOP_SEED=$seed repeats these choices)"
RANDOM=$seed

runs=()
for name in "${named[@]}"; do
  [ -x "$folder/$name" ] || fail "no test program $folder/$name"
  for _ in $(seq "$moments"); do runs+=("$name"); done
done
mapfile -t rest < <(test_programs "$folder" | while read -r f; do
  [[ " ${named[*]} " == *" $f "* ]] || echo "$f"
done)
for _ in $(seq "$others"); do
  [ ${#rest[@]} -gt 0 ] || break
  i=$((RANDOM % ${#rest[@]}))
  runs+=("${rest[$i]}")
  rest=("${rest[@]:0:$i}" "${rest[@]:$((i + 1))}")
done

# started PID: when the process started (in clock ticks since the machine's
# start), which tells it from a later process given its number.
started() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  stat=${stat##*) }
  read -r -a stat <<<"$stat"
  echo "${stat[19]}"
}

# held_outside PID: what the process PID and those below it hold outside
# their TMPDIR that their stop must not leave, a line "PATH INODE [DISPLAY
# SERVER STARTED]" each: the files GoogleTest captures their output into,
# their X servers' sockets (with the display, and the server's pid and start).
held_outside() {
  local table p fd target
  table=$(ps -e -o pid=,ppid=,comm=)
  while read -r p; do
    for fd in 1 2; do
      target=$(readlink "/proc/$p/fd/$fd" 2>/dev/null) || continue
      [[ $target != /tmp/gtest_captured_stream.* ]] || echo "$target $(stat -c %i "$target" 2>/dev/null || echo 0)"
    done
    [ "$(awk -v p="$p" '$1 == p { print $3 }' <<<"$table")" = Xvfb ] || continue
    find "/proc/$p/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | sed 's/[^0-9]//g' |
      awk 'NR == FNR { held[$1] = 1; next } ($7 in held) && $8 ~ /^\/tmp\/\.X11-unix\/X/ { print $8 }' - /proc/net/unix |
      sort -u | while read -r target; do
        echo "$target $(stat -c %i "$target" 2>/dev/null || echo 0) ${target#/tmp/.X11-unix/X} $p $(started "$p")"
      done
  done < <(awk -v top="$1" '{ parent[$1] = $2 }
    END { for (p in parent) for (q = p; q > 1 && (q in parent); q = parent[q]) if (q == top) { print p; break } }' <<<"$table")
}

# stop RUN PROGRAM MS: runs PROGRAM in a TMPDIR of its own, stops it MS ms
# in, and notes in $work/RUN.result what went wrong (nothing when all went well).
stop() {
  local run=$1 program=$2 ms=$3 tmp="$work/tmp-$1" out="$work/$1.out" pid started now status=0 path inode
  mkdir -p "$tmp"
  TMPDIR=$tmp "$folder/$program" --gtest_repeat=-1 >"$out" 2>&1 &
  pid=$!
  now_ms started
  : >"$work/$run.held"
  while now_ms now && [ $((now - started)) -lt $((ms - 200)) ]; do
    held_outside "$pid" >>"$work/$run.held"
    nap 0.2
  done
  now_ms now
  [ $((now - started)) -ge "$ms" ] || nap "0.$(printf %03d $((ms - (now - started))))"
  held_outside "$pid" >>"$work/$run.held"
  kill -TERM "$pid" 2>/dev/null || true
  now_ms started
  while running "$pid"; do
    now_ms now
    if [ $((now - started)) -gt $((limit_s * 1000)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "$program stopped at $ms ms: still running ${limit_s} s after the signal" >"$work/$run.result"
      wait "$pid" 2>/dev/null || true
      return
    fi
    nap 0.02
  done
  wait "$pid" 2>/dev/null || status=$?
  {
    if [ -n "$(ls -A "$tmp")" ]; then
      echo "$program stopped at $ms ms left in its TMPDIR:"
      (cd "$tmp" && find . -maxdepth 3 | sed 's/^/  /' | head -n 20)
    fi
    # An X server's socket is its own while no other server has taken the
    # display: another test's server may have, its socket under the same
    # inode number.
    sort -u "$work/$run.held" | while read -r path inode display server since; do
      if [ -n "$since" ] && [ "$(started "$server")" = "$since" ]; then
        echo "$program stopped at $ms ms left its X server $server running"
      elif [ "$(stat -c %i "$path" 2>/dev/null)" = "$inode" ] && { [ -z "$display" ] || ! x_display_taken "$display"; }; then
        echo "$program stopped at $ms ms left $path"
      fi
    done
    if [ "$status" = 143 ] && ! grep -aq "^stopped by signal 15 while running" "$out"; then
      echo "$program stopped at $ms ms ended by the signal without saying so; it wrote:"
      tail -n 5 "$out" | sed 's/^/  /'
    # GoogleTest's failure lines ("FILE:LINE: Failure", "[  FAILED  ]"),
    # not the stop's own line, which names the test (whose name may end in
    # "Failure" too).
    elif sed -n '/^stopped by signal/,$p' "$out" | grep -aq ':[0-9]*: Failure$\|^\[  FAILED  \]'; then
      echo "$program stopped at $ms ms reported failures after the stop (its children ended by it):"
      sed -n '/^stopped by signal/,$p' "$out" | head -n 8 | sed 's/^/  /'
    elif [ "$status" != 143 ]; then
      echo "$program stopped at $ms ms ended with status $status, not as the signal ends it; it wrote:"
      tail -n 5 "$out" | sed 's/^/  /'
    fi
  } >"$work/$run.result"
  if [ -s "$work/$run.result" ]; then
    grep -a 'stopped by signal\|stopped after' "$out" | sed 's/^/  /' >>"$work/$run.result" || true
  fi
}

# Two at a time: the programs themselves run several threads and children.
run=0
for program in "${runs[@]}"; do
  ms=$((500 + RANDOM % 4501))
  echo "$program: SIGTERM at $ms ms"
  [ "$(jobs -rp | wc -l)" -lt 2 ] || wait -n || true
  stop "$run" "$program" "$ms" &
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
