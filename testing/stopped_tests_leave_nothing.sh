#!/usr/bin/env bash
# Every test program stopped by SIGTERM at any moment of its run (a test's
# set-up, a child program running, a fork, a tool of its own at work) leaves
# its TMPDIR empty, and ends within LIMIT_S of the signal. Each run has a
# TMPDIR of its own; the program is stopped at a random moment 0.5-5 s in.
# The programs named always run, at MOMENTS moments each, and OTHERS more
# picked at random from TESTS_FOLDER at one moment each; KS_STOP_SEED
# repeats a run's choices (the seed is printed).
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
mapfile -t rest < <(cd "$folder" && for f in *_tests; do
  [ -x "$f" ] && [[ " ${named[*]} " != *" $f "* ]] && echo "$f"
done)
for _ in $(seq "$others"); do
  [ ${#rest[@]} -gt 0 ] || break
  i=$((RANDOM % ${#rest[@]}))
  runs+=("${rest[$i]}")
  rest=("${rest[@]:0:$i}" "${rest[@]:$((i + 1))}")
done

# stop RUN PROGRAM MS: runs PROGRAM in a TMPDIR of its own, stops it MS ms
# in, and notes in $work/RUN.result what went wrong (nothing when all went well).
stop() {
  local run=$1 program=$2 ms=$3 tmp="$work/tmp-$1" out="$work/$1.out" pid started now
  mkdir -p "$tmp"
  TMPDIR=$tmp "$folder/$program" >"$out" 2>&1 &
  pid=$!
  nap "$((ms / 1000)).$(printf %03d $((ms % 1000)))"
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
  wait "$pid" 2>/dev/null || true
  if [ -n "$(ls -A "$tmp")" ]; then
    {
      echo "$program stopped at $ms ms left in its TMPDIR:"
      (cd "$tmp" && find . -maxdepth 3 | sed 's/^/  /' | head -n 20)
      grep -a 'stopped by signal\|stopped after' "$out" | sed 's/^/  /' || echo "  (it said nothing of the stop)"
    } >"$work/$run.result"
  fi
  : >>"$work/$run.result"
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
echo "every stopped test program left its TMPDIR empty"
