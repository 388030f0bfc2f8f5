#!/usr/bin/env bash
# One script for every set-up step: installs the Debian packages listed in
# packages.txt when any is missing, configures and builds, then runs the
# programs or the tests.
#
#   ./setup.sh run [PROGRAM]
#                          build, then run the home screen (Home), or the
#                          program named
#   ./setup.sh test        build, then run every test
#   ./setup.sh test-asan   build with clang-16 and its address and undefined-behaviour
#                          sanitizers, run every test program whole with its tests
#                          shuffled
#   ./setup.sh build       build only
#   ./setup.sh install DIR build, then install the programs, tools and their
#                          data into DIR (DIR/bin, DIR/data)
#   ./setup.sh fuzz [SECONDS [TARGET...]]
#                          build with clang-16, libFuzzer's coverage and the
#                          sanitizers in build-fuzz, then run every fuzz target
#                          (or those named) for SECONDS (default 600), at most
#                          FUZZ_JOBS (4) at once
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# The build runs two compilers more than there are cores, as Ninja does by
# itself: a core left idle while a compiler waits on the disk is time lost,
# and on a machine busy with other work more processes get more of it.
# The tests run as many at once. Most of their time is the processor's:
# more at once than that leave no core idle, only make each slower and cost
# more processor time in all (on eight cores ten at once ended the
# sanitized tests in 610 s, 18 in 753 s with a quarter more processor time;
# eight left cores idle).
at_once=$((jobs + 2))

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  local pkg
  while read -r pkg; do
    pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done < packages.txt
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Configures the build folder $1 with the cache settings given (-DNAME=VALUE)
# when it is new or set otherwise, then builds it. A configured folder is not
# configured again: the build itself reruns CMake when a CMake file changed.
# CMake keeps the compiler a folder was first configured with: a folder
# configured with another one starts afresh.
configure_and_build() {
  local dir=$1; shift
  local cache=$top/$dir/CMakeCache.txt setting name configure=0
  [ -f "$cache" ] && [ -f "$top/$dir/build.ninja" ] || configure=1
  for setting in "$@"; do
    setting=${setting#-D}
    name=${setting%%=*}
    [ -f "$cache" ] && [ "$(sed -n "s/^$name\(:[A-Z]*\)\{0,1\}=//p" "$cache")" = "${setting#*=}" ] && continue
    configure=1
    [[ $name == CMAKE_*_COMPILER ]] && rm -rf "$cache" "$top/$dir/CMakeFiles"
  done
  if [ $configure = 1 ]; then
    cmake -S "$top" -B "$top/$dir" -G Ninja "$@"
  fi
  cmake --build "$top/$dir" -j "$at_once"
}

# The tests run with a temporary folder of their own: whatever a test
# leaves there fails the run, and is named. They also get a session's
# runtime folder of their own (XDG_RUNTIME_DIR), as a desktop session gives
# its programs: the sound library a program in a window opens keeps its
# files there, and without one it makes them in TMPDIR and points to them
# from the home folder. Their own one also keeps them from a sound server
# of the person's session. And they get a home folder of their own, empty,
# with no other settings folders named: what the person keeps in theirs (a
# window manager's or a tool's settings) changes no verdict, and a test
# that writes in its home fails the run, naming what it left, as one that
# leaves something in TMPDIR does.
run_tests() {
  local dir=$1 scratch runtime home status=0 again failed=
  scratch=$(mktemp -d)
  runtime=$(mktemp -d)
  home=$(mktemp -d)
  tests_env ctest --test-dir "$top/$dir" --output-on-failure -j "$at_once" --timeout 600 || status=$?
  # The leak check of a sanitizer-built program now and then crashes itself
  # as the program ends ("Tracer caught signal 11"), which ends the program
  # with status 1 though nothing leaked: a finding only when its test fails
  # again, run alone. A leak found, or any other failure, stands.
  if [ "$status" != 0 ] && again=$(failed_only_by_the_leak_check "$top/$dir/Testing/Temporary"); then
    echo "The leak check crashed itself in test(s) $again; running them again"
    status=0
    tests_env ctest --test-dir "$top/$dir" --output-on-failure --timeout 600 -I "0,0,0,$again" || status=$?
  fi
  # CTest keeps the last failing run's list while later runs pass.
  [ "$status" = 0 ] || failed=yes
  ended_what_the_tests_left "$scratch" || status=1
  left_nothing "temporary folder" "$scratch" || [ "$status" != 0 ] || status=1
  left_nothing "home folder" "$home" || [ "$status" != 0 ] || status=1
  rm -rf "$scratch" "$runtime" "$home"
  [ -z "$failed" ] || say_why_tests_failed "$top/$dir/Testing/Temporary"
  return "$status"
}

# Whether the tests' folder $2 (their $1) is empty; names what they left
# there otherwise.
left_nothing() {
  [ -n "$(ls -A "$2")" ] || return 0
  echo "The tests left these in their $1 ($2):"
  ls -A "$2"
  return 1
}

# Runs a command with the tests' folders (run_tests' $scratch, $runtime and
# $home).
tests_env() {
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
    HOME="$home" XDG_RUNTIME_DIR="$runtime" TMPDIR="$scratch" "$@"
}

# What each test of the last run (folder $1, CTest's Testing/Temporary) that
# failed said of its failure, a few lines each, as the run's last lines: a
# run's log is often seen only by its end, and CTest ends it with the
# failed tests' names alone. The lines are those that tell a failure (a
# script's FAIL, a GoogleTest failure and the lines after it, a sanitizer's
# summary), or the output's last lines when none does.
say_why_tests_failed() {
  [ -s "$1/LastTestsFailed.log" ] || return 0
  echo "Why the tests failed (their own words; the whole output is above):"
  awk '
    FNR == NR { sub(/^[0-9]+:/, ""); wanted[$0] = 1; next }
    function cut(line) { return length(line) > 300 ? substr(line, 1, 300) "..." : line }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    /^Output:$/ { inside = 1; said = 0; seen = 0; after = 0; next }
    inside && /^<end of output>$/ {
      inside = 0
      if (!(name in wanted) || told[name]++) next
      print "  " name ":"
      if (said > 0) for (i = 1; i <= said; i++) print "    " cut(lines[i])
      else for (i = (seen > 3 ? seen - 2 : 1); i <= seen; i++) print "    " cut(last[i % 3])
      next
    }
    inside && !/^-+$/ {
      if ($0 ~ /[^[:space:]]/) last[++seen % 3] = $0
      if (after > 0 && said < 8) { lines[++said] = $0; after--; next }
      if (said < 8 && $0 ~ /^FAIL|: Failure$|^SUMMARY: |ERROR: [A-Za-z]*Sanitizer|runtime error:/) {
        lines[++said] = $0
        after = $0 ~ /: Failure$/ ? 3 : 0
      }
    }
  ' "$1/LastTestsFailed.log" "$1/LastTest.log" 2>/dev/null || true
}

# The processes of the run still running (their temporary folder is $1 or
# one below it), a "PID NAME" line each.
processes_of_the_run() {
  local environ pid name
  grep -lzE "^TMPDIR=${1//./\\.}(/|$)" /proc/[0-9]*/environ 2>/dev/null | while read -r environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    read -r name <"/proc/$pid/comm" 2>/dev/null || continue
    echo "$pid $name"
  done || true
}

# A process a test started and left running, outliving its test program,
# may still make files in the temporary folder $1 after the folder was
# looked at (a device folder made again). Such processes are given a few
# seconds to end; those still running then are named, ended, and fail the
# run.
ended_what_the_tests_left() {
  local left pid _ end=$((SECONDS + 10))
  while left=$(processes_of_the_run "$1") && [ -n "$left" ]; do
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.2
  done
  [ -n "$left" ] || return 0
  echo "The tests left these processes running:"
  echo "$left"
  while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done <<<"$left"
  return 1
}

# The numbers of the tests that failed in the last run (folder $1, CTest's
# Testing/Temporary), comma-separated, when each of them failed only by the
# leak check's own crash: its output has the check's fatal error and no leak.
failed_only_by_the_leak_check() {
  local failed crashed
  failed=$(cut -d: -f1 "$1/LastTestsFailed.log" 2>/dev/null | sort -n | paste -sd,)
  crashed=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { number = $1; sub(/\/.*/, "", number); fatal = 0; leak = 0 }
    /LeakSanitizer has encountered a fatal error/ { fatal = 1 }
    /detected memory leaks/ { leak = 1 }
    /^Test Failed/ { if (fatal && !leak) print number }
  ' "$1/LastTest.log" 2>/dev/null | sort -n | paste -sd,)
  [ -n "$failed" ] && [ "$failed" = "$crashed" ] && echo "$failed"
}

# clang-16 and its runtimes (the sanitizers', libFuzzer): the sanitizer and
# fuzz builds are made with clang, so that what it warns about cannot creep
# into the tree while the normal build uses GCC. Only those commands need
# them, so the normal set-up does not install them.
install_clang_packages() {
  local missing=() pkg
  for pkg in clang-16 libclang-rt-16-dev; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Runs one fuzz target for $2 seconds. Its corpus grows in
# build-fuzz/corpus/<target> (started from the target's own seeds), what it
# finds lands in build-fuzz/findings/<target>, its output in
# build-fuzz/logs/<target>.log; a line of figures goes to
# build-fuzz/logs/<target>.result.
fuzz_one() {
  local exe=$1 seconds=$2
  local name dir corpus findings log dict marker status
  name=$(basename "$exe")
  dir=$top/build-fuzz
  corpus=$dir/corpus/$name; findings=$dir/findings/$name
  log=$dir/logs/$name.log; dict=$dir/logs/$name.dict
  mkdir -p "$corpus" "$findings" "$dir/logs"
  marker=$dir/logs/$name.start
  touch "$marker"
  "$exe" -ks_seeds="$corpus" -ks_dict="$dict" >"$log" 2>&1 || echo "writing the seeds failed" >>"$log"
  local slow=10
  local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -artifact_prefix="$findings/"
    -print_final_stats=1 -report_slow_units="$slow")
  [ -s "$dict" ] && options+=(-dict="$dict")
  status=0
  "$exe" "${options[@]}" "$corpus" >>"$log" 2>&1 || status=$?
  # A unit found slow while the machine was busy (the targets run side by
  # side, maybe beside other work) is a finding only when it is slow again
  # run alone, each of three times (the machine may still be busy then);
  # crashes, leaks and time-outs stay as they are.
  local unit took try
  while read -r unit; do
    for try in 1 2 3; do
      took=$("$exe" "$unit" 2>&1 | sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | tail -1)
      { [ -n "$took" ] && [ "$took" -lt $((slow * 1000)) ]; } && break
    done
    if [ -n "$took" ] && [ "$took" -lt $((slow * 1000)) ]; then
      echo "$(basename "$unit"): ran in $took ms alone, not slow: dropped" >>"$log"
      rm -f "$unit"
    fi
  done < <(find "$findings" -type f -name 'slow-unit-*' -newer "$marker")
  local execs edges found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # A run cut short by a finding may not print its final figures: the last
  # status line then gives them.
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
  edges=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  found=$(find "$findings" -type f -newer "$marker" | wc -l)
  if [ "$status" != 0 ] && [ "$found" = 0 ]; then found=1; fi
  echo "$name ${execs:-0} ${edges:-0} $found $status" >"$dir/logs/$name.result"
  rm -f "$marker"
}

# Stack traces of the sanitizers' reports name functions and lines when a
# symbolizer is installed: clang-16's runtime does not look for Debian's by
# itself.
use_symbolizer() {
  local tool
  [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] || return 0
  for tool in llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$tool" >/dev/null; then
      export ASAN_SYMBOLIZER_PATH=$(command -v "$tool")
      return 0
    fi
  done
}

run_fuzz() {
  local seconds=${1:-600} parallel=${FUZZ_JOBS:-4}
  shift || true
  local wanted=("$@")
  [[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz: SECONDS must be a number" >&2; exit 2; }
  CC=clang-16 CXX=clang++-16 cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKS_FUZZ=ON -DKS_BENCHMARKS=OFF
  cmake --build "$top/build-fuzz" -j "$at_once" --target fuzz
  # Leaks inside system libraries are not findings of ours.
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/testing/fuzz/lsan_suppressions.txt}
  use_symbolizer
  local exes=() path
  for path in "$top"/build-fuzz/fuzz_targets/*.path; do
    if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $(basename "$path" .path) "* ]]; then
      exes+=("$(cat "$path")")
    fi
  done
  [ ${#exes[@]} -gt 0 ] || { echo "fuzz: no such target: ${wanted[*]}" >&2; exit 2; }
  rm -f "$top"/build-fuzz/logs/*.result
  echo "Fuzzing ${#exes[@]} targets for ${seconds} s each, ${parallel} at a time"
  local exe running=0
  for exe in "${exes[@]}"; do
    if [ $running -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
    fuzz_one "$exe" "$seconds" &
    running=$((running + 1))
  done
  wait
  local total=0 name execs edges found status
  printf '%-30s %14s %8s %9s\n' target executions edges findings
  for exe in "${exes[@]}"; do
    name=$(basename "$exe")
    if ! { [ -f "$top/build-fuzz/logs/$name.result" ] &&
      read -r name execs edges found status <"$top/build-fuzz/logs/$name.result"; }; then
      execs=- edges=- found="run failed"
    fi
    printf '%-30s %14s %8s %9s\n' "$name" "$execs" "$edges" "$found"
    [[ $found =~ ^[0-9]+$ ]] && total=$((total + found)) || total=$((total + 1))
  done
  echo "Findings are kept in $top/build-fuzz/findings/<target>, logs in $top/build-fuzz/logs"
  [ $total = 0 ] || { echo "$total finding(s)"; exit 1; }
}

# Runs one program of build/programs.txt (its name in any letter case): the
# home screen when none is named.
run_program() {
  local wanted=${1:-Home} prog script out headless=0
  if [ "${DEVICE_BACKEND:-}" = headless ] || { [ -z "${DEVICE_BACKEND:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    headless=1
  fi
  prog=$(grep -ixF "$wanted" build/programs.txt 2>/dev/null | head -n 1 || true)
  if [ -z "$prog" ] || [ ! -x "build/bin/$prog" ]; then
    echo "No program named $wanted. Programs:"
    sed 's/^/  /' build/programs.txt 2>/dev/null || true
    exit 2
  fi
  local lower
  lower=$(echo "$prog" | tr '[:upper:]' '[:lower:]')
  script="$top/resources/$prog/$prog.script"
  [ -f "$script" ] || script="$top/resources/$lower/$lower.script"
  [ -f "$script" ] || script="$top/resources/$prog/demo.script"
  if [ $headless = 1 ]; then
    # No desktop: run the program unattended from its script; its
    # screenshots land in build/run/<program>.
    if [ ! -f "$script" ]; then
      echo "$prog needs a desktop (no DISPLAY) and has no script to run headless"
      exit 1
    fi
    out="$top/build/run/$prog"
    mkdir -p "$out"
    echo "Running $prog headless from $script"
    # The device has no microphone unless given one: the scripts record a tone.
    (cd "$out" && DEVICE_BACKEND=headless DEVICE_SCRIPT="$script" DEVICE_MIC="${DEVICE_MIC:-tone}" \
      "$top/build/bin/$prog") ||
      echo "$prog exited with status $?"
    echo "Screenshots in $out:"
    ls "$out" | sed 's/^/  /'
  else
    echo "Starting $prog"
    "build/bin/$prog" || echo "$prog exited with status $?"
  fi
}

usage() {
  echo "usage: $0 run [PROGRAM]|test|test-asan|build|install DIR|fuzz [SECONDS [TARGET...]]"
}

cmd=${1:-}
case "$cmd" in
  -h|--help|help)
    usage
    sed -n '/^#   /s/^#//p' "$0"
    exit 0 ;;
  run)
    [ $# -le 2 ] || { echo "usage: $0 run [PROGRAM]" >&2; exit 2; }
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_program "${2:-}" ;;
  test)
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests build ;;
  test-asan)
    install_packages
    install_clang_packages
    # Benchmarks are timed on the optimised build; this one builds only what
    # its tests run.
    configure_and_build build-asan -DCMAKE_C_COMPILER="$(command -v clang-16)" \
      -DCMAKE_CXX_COMPILER="$(command -v clang++-16)" -DCMAKE_BUILD_TYPE=Debug -DKS_SANITIZE=ON \
      -DKS_WHOLE_TEST_PROGRAMS=ON -DKS_BENCHMARKS=OFF
    use_symbolizer
    run_tests build-asan ;;
  build)
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
  install)
    [ $# = 2 ] || { echo "usage: $0 install DIR" >&2; exit 2; }
    prefix=$2
    [ "${prefix#/}" != "$prefix" ] || prefix="$caller/$prefix"
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --install "$top/build" --prefix "$prefix" ;;
  fuzz)
    install_packages
    install_clang_packages
    shift
    run_fuzz "$@" ;;
  *)
    usage >&2
    exit 2 ;;
esac
