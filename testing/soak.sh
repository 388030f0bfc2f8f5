#!/usr/bin/env bash
# Runs test programs whole with their tests shuffled, several at once and
# round after round, to show tests that fail or hang only now and then or
# on a busy machine:
#
#   testing/soak.sh [-j COPIES] [-r ROUNDS] [-t SECONDS] [-s SEED] PROGRAM...
#
# Each round starts every PROGRAM (a path to a test program, with gtest
# arguments after a ':' if wanted, e.g. build/tests/ce_user_tests:--gtest_filter=A.*)
# with a seed of its own, COPIES of them at a time (default 6), each
# limited to SECONDS (default 1800). The output of a run that failed or
# hung is kept in soak-logs/ of the current folder, named after the program
# and the seed to rerun it with (--gtest_random_seed). Exits non-zero when
# any run failed.
set -uo pipefail

copies=6 rounds=1 limit=1800 seed=$((RANDOM % 1000 + 1))
while getopts "j:r:t:s:" option; do
  case $option in
    j) copies=$OPTARG ;;
    r) rounds=$OPTARG ;;
    t) limit=$OPTARG ;;
    s) seed=$OPTARG ;;
    *) sed -n '2,14s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n '2,14s/^# \{0,1\}//p' "$0" >&2; exit 2; }

logs=$(pwd)/soak-logs
mkdir -p "$logs"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# One run: the program with its seed, its output kept only when it failed.
run_one() {
  local entry=$1 runSeed=$2 program arguments=() name log status
  program=${entry%%:*}
  [ "$program" = "$entry" ] || read -r -a arguments <<<"${entry#*:}"
  name=$(basename "$program")
  log=$results/$name.$runSeed.log
  timeout --kill-after=10 "$limit" "$program" --gtest_shuffle --gtest_random_seed="$runSeed" "${arguments[@]}" \
    >"$log" 2>&1
  status=$?
  if [ $status = 0 ]; then
    rm -f "$log"
  else
    [ $status = 124 ] || [ $status = 137 ] && echo "(hung: ended after $limit s)" >>"$log"
    mv "$log" "$logs/$name.seed-$runSeed.log"
    echo "FAILED $name seed $runSeed (status $status)"
  fi
  echo "$status" >"$results/$name.$runSeed.status"
}

runs=0 failed=0
for ((round = 0; round < rounds; ++round)); do
  running=0
  for entry in "$@"; do
    if [ $running -ge "$copies" ]; then wait -n; running=$((running - 1)); fi
    run_one "$entry" $(((seed + runs) % 99999 + 1)) &
    running=$((running + 1))
    runs=$((runs + 1))
  done
  wait
done
for status in "$results"/*.status; do
  [ -e "$status" ] || continue
  [ "$(cat "$status")" = 0 ] || failed=$((failed + 1))
done
echo "$((runs - failed)) passed, $failed failed"
[ $failed = 0 ]
