#!/usr/bin/env bash
# A program whose X server goes away as it starts (the desktop library
# starting, the window opening, its first screens drawn) ends without a
# signal: with status 0 or 1 and a line saying the display went away or
# broke (or, the server ended before the program first looked for it, that
# it found none), within LIMIT_MS of the server's end. The device it starts on was
# started on before and closed; every run leaves it as that close left it.
# The server ends at each END, ROUNDS times over: an END is a delay in
# seconds after the program starts, or a moment of the program's talk to
# the server, AFTER>CUT (X request kinds): the server's connections break
# as the program sends its first request of kind CUT after one of kind
# AFTER (0: from its start; CUT 0: as it opens its first connection). Both
# are X_CUT's (x_cut.cpp), standing between the program and the server the
# first start and every run share: at a delay it breaks them as the server
# does as it ends, and then takes no more. A delay server@SECONDS ends a
# server of the run's own instead, the X server's own end.
#   display_lost_at_start.sh --cut=X_CUT PROGRAM LIMIT_MS ROUNDS END...
set -eu
x_cut=""
if [[ $1 == --cut=* ]]; then
  x_cut=${1#--cut=}
  shift
fi
program=$1
limit_ms=$2
rounds=$3
shift 3
. "$(dirname "${BASH_SOURCE[0]}")/test_steps.sh"
steps_scratch

# device_state DIR NAME: what the device DIR holds, into the associative
# array NAME by each entry's path in DIR: a file's checksum, or another
# entry's type (d, s, l...). One find for the whole device.
device_state() {
  local -n entries=$2
  local line
  entries=()
  while IFS= read -r line; do
    if [[ $line =~ ^[0-9a-f]{32}\ \ \./ ]]; then
      entries[${line:36}]=${line:0:32}
    else
      entries[${line:4}]=${line:0:1}
    fi
  done < <(cd "$1" && exec find . -mindepth 1 '(' -type f -exec md5sum {} + ')' -o -printf '%y %p\n')
}

# device_back: sets $changed to the files of the device not as the first
# start's close left them (the arrays closed and now), but for the locks
# and the windows' records of the running programs, and puts the device
# back as that close left it where anything differs (those too).
device_back() {
  local path was is differs=0 paths=("${!closed[@]}")
  device_state "$work/device" now
  for path in "${!now[@]}"; do [ -n "${closed[$path]+set}" ] || paths+=("$path"); done
  changed=""
  for path in "${paths[@]}"; do
    was=${closed[$path]-} is=${now[$path]-}
    [ "$is" != "$was" ] || continue
    differs=1
    # Files only: a checksum on either side.
    [ ${#was} = 32 ] || [ ${#is} = 32 ] || continue
    [[ $path == *.lock || $path == .runtime/windows/* ]] && continue
    if [ -n "$was" ]; then changed+=" $path"; else changed+=" $path (new)"; fi
  done
  changed=${changed# }
  [ "$differs" = 0 ] || {
    rm -rf "$work/device"
    cp -a "$work/closed" "$work/device"
  }
}

# The first start, ended by the script's quit (the close), on the server
# the moments share.
mkdir -p "$work/first"
x_server "$work/first" 800x700x24
shared=$server
shared_display=$display
printf 'wait 1500\nquit\n' >"$work/first/run.script"
# The sanitizers' leak check is left to the tests of the close.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
DISPLAY=$display DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/first/run.script" \
  "$program" >"$work/errors.txt" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the first start ended with status $status"
declare -A closed now
device_state "$work/device" closed
cp -a "$work/device" "$work/closed"

# One start at each END, the server ended meanwhile, each on the device as
# the close left it: the run before put it back.
printf 'wait 600000\n' >"$work/wait.script"
dir="$work/run"
mkdir "$dir"
runs=0
ended_by_close=0
ends=""
for ((round = 0; round < rounds; ++round)); do
  moments=("$@")
  tried=0
  for ((next = 0; next < ${#moments[@]}; ++next)); do
    end=${moments[next]}
    at="$end s"
    [[ $end != *'>'* ]] || at="at $end"
    if [[ $end == server@* ]]; then
      at="${end#server@} s, the server's end"
      mkdir "$work/server-$round-$next"
      x_server "$work/server-$round-$next" 800x700x24
      shown=$display
    else
      [ -n "$x_cut" ] || fail "$at: the end needs --cut"
      kinds=()
      [[ $end != *'>'* ]] || kinds=("${end%>*}" "${end#*>}")
      # Emptied here, not only by the relay: the run before's lines are gone
      # before the relay's are looked for.
      : >"$dir/cut.txt"
      "$x_cut" "/tmp/.X11-unix/X${shared_display#:}" "${kinds[@]}" >"$dir/cut.txt" 2>&1 &
      cutter=$!
      until has_line '^display ' "$dir/cut.txt"; do
        running "$cutter" || fail "$at: x_cut did not start: $(<"$dir/cut.txt")"
        nap 0.01
      done
      read -r _ shown <"$dir/cut.txt"
    fi
    DISPLAY=$shown DEVICE_BACKEND=sdl DEVICE_CLOCK=real DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/wait.script" \
      "$program" >"$dir/errors.txt" 2>&1 &
    pid=$!
    if [[ $end == *'>'* ]]; then
      now_ms started
      early=0
      until has_line '^cut' "$dir/cut.txt"; do
        if ! running "$pid" && ! has_line '^cut' "$dir/cut.txt"; then
          early=1
          break
        fi
        now_ms now
        [ $((now - started)) -lt 60000 ] || fail "$at: the moment did not come in 60 s"
        nap 0.01
      done
      if [ "$early" = 1 ]; then
        # On a loaded machine a start now and then fails to connect through
        # the relay before the moment comes: that start must still end well
        # (status 0 or 1, a line said), and the moment is tried again, up to
        # three times in all.
        status=0
        wait "$pid" || status=$?
        [ "$status" -le 1 ] && has_line '^platform: ' "$dir/errors.txt" ||
          fail "$at: the program ended before the moment with status $status"
        kill "$cutter" 2>/dev/null || true
        wait "$cutter" 2>/dev/null || true
        device_back
        ((++tried))
        [ "$tried" -lt 3 ] || fail "$at: the program ended before the moment three times"
        echo "$at: the program ended before the moment (status $status: $(grep -m1 '^platform: ' "$dir/errors.txt")); trying it again"
        next=$((next - 1))
        continue
      fi
      tried=0
      wait "$cutter"
    elif [[ $end == server@* ]]; then
      nap "${end#server@}"
      x_server_end
    else
      # As the server ends on SIGTERM, the relay breaks the connections on it.
      nap "$end"
      kill -TERM "$cutter" 2>/dev/null || true
      status=0
      wait "$cutter" || status=$?
      [ "$status" = 0 ] || fail "$at: the relay ended with status $status: $(<"$dir/cut.txt")"
    fi
    now_ms killed
    while running "$pid"; do
      now_ms now
      [ $((now - killed)) -lt "$limit_ms" ] || fail_running "$pid" "$at: still running $((now - killed)) ms after the server's end"
      nap 0.01
    done
    status=0
    wait "$pid" || status=$?
    case $status in
      0) ((++ended_by_close)) ;;
      1) ;;
      *) fail "$at: ended with status $status" ;;
    esac
    # At a moment the program has reached the server: the line says the
    # display went away or broke. After a delay the server may have gone
    # before the program first looked for it.
    said='^platform: .*display'
    [[ $end != *'>'* ]] || said='^platform: .*display.*(went away|broke)'
    has_line "$said" "$dir/errors.txt" ||
      fail "$at: ended with status $status, not saying the display went away: $(grep '^platform:' "$dir/errors.txt" | head -n 2)"
    ! has_line 'X Error|XIO|Sanitizer|runtime error' "$dir/errors.txt" || fail "$at: a failure was reported"
    device_back
    [ -z "$changed" ] || fail "$at: the device is not as the first start's close left it: $changed"
    ((++runs))
    ends+=" $end:$status"
  done
done
x_server_end "$shared"
echo "the display lost as the program starts: $runs runs, $ended_by_close of them ended through the close (end:status$ends)"
