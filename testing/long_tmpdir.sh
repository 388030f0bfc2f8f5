#!/usr/bin/env bash
# Test programs under a TMPDIR of 200 characters pass, or say in a skip why
# a test cannot run there. Each program runs whole with a TMPDIR of its own
# that long, JOBS at a time, within LIMIT_S (a limit that only tells an end
# from a hang); the programs named, or every test program of TESTS_FOLDER. The
# skips are listed with their reasons.
#   long_tmpdir.sh TESTS_FOLDER LIMIT_S JOBS [PROGRAM...]
set -eu
folder=$1
limit_s=$2
jobs=$3
shift 3
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

programs=("$@")
if [ ${#programs[@]} = 0 ]; then
  mapfile -t programs < <(test_programs "$folder")
fi

# one PROGRAM: runs it, its output in $work/PROGRAM.out, its status in
# $work/PROGRAM.status.
one() {
  local program=$1 tmp status=0
  tmp="$work/$program/"
  tmp+=$(printf 't%.0s' $(seq $((200 - ${#tmp}))))
  mkdir -p "$tmp"
  TMPDIR=$tmp timeout --kill-after=10 "$limit_s" "$folder/$program" --ce_test_limit=$((limit_s - 10)) \
    >"$work/$program.out" 2>&1 || status=$?
  [ -z "$(ls -A "$tmp")" ] || {
    echo "left in its TMPDIR: $(ls -A "$tmp" | head -n 5 | tr '\n' ' ')" >>"$work/$program.out"
    [ "$status" != 0 ] || status=1
  }
  echo "$status" >"$work/$program.status"
}

for program in "${programs[@]}"; do
  [ -x "$folder/$program" ] || fail "no test program $folder/$program"
  [ "$(jobs -rp | wc -l)" -lt "$jobs" ] || wait -n || true
  one "$program" &
done
wait

failed=0 passed=0 skipping=0
for program in "${programs[@]}"; do
  status=$(cat "$work/$program.status" 2>/dev/null || echo none)
  if [ "$status" != 0 ]; then
    echo "$program failed under a TMPDIR of 200 characters (status $status):"
    # Each failure with the lines that say what failed, then the summary;
    # the output's end when it names none.
    summary='^\[  FAILED  \]\|^stopped\|left in its'
    if grep -aq ": Failure\$\|$summary" "$work/$program.out"; then
      grep -a -A 4 ': Failure$' "$work/$program.out" | head -n 40
      grep -a "$summary" "$work/$program.out" | sort -u | head -n 20
    else
      tail -n 20 "$work/$program.out"
    fi | sed 's/^/  /'
    failed=$((failed + 1))
    continue
  fi
  passed=$((passed + 1))
  if grep -aq '^\[  SKIPPED \]' "$work/$program.out"; then
    skipping=$((skipping + 1))
    echo "$program skips:"
    # A skip's reason is the line before GoogleTest names the skipped test.
    grep -a -B 2 '^\[  SKIPPED \] [A-Za-z0-9_/.]* (' "$work/$program.out" | grep -av '^--$\|^\[ \|Skipped$\|^$' |
      sort -u | head -n 20 | sed 's/^/  /'
  fi
done
echo "under a TMPDIR of 200 characters: $passed of ${#programs[@]} test programs passed ($skipping with skips), $failed failed"
[ "$failed" = 0 ]
