#!/usr/bin/env bash
# How long the home screen takes from its start to the end of a script that
# only quits, headless on a fresh device each time, with its two plug-ins'
# libraries as installed beside it (loaded as they are) and as the device's
# own copies in "\Windows" (each tried in a process of its own before it is
# loaded). Prints the fastest and the median start of RUNS for each.
#   start_time.sh HOME [RUNS]
set -eu
program=$1
runs=${2:-20}
bin=$(dirname "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'quit\n' >"$work/script"

# measure COPIES: one line of figures; COPIES "yes" puts the plug-ins'
# libraries in the device's "\Windows".
measure() {
  local times=() i start device
  for ((i = 0; i < runs; i++)); do
    device=$work/device-$i
    mkdir -p "$device/Windows"
    [ "$1" = yes ] && cp "$bin/Pelmora.dll" "$bin/Tessivo.dll" "$device/Windows/"
    start=$(date +%s%N)
    DEVICE_BACKEND=headless DEVICE_ROOT="$device" DEVICE_SCRIPT="$work/script" "$program" >"$work/out" 2>&1 || {
      cat "$work/out"
      exit 1
    }
    times+=($((($(date +%s%N) - start) / 1000)))
    rm -rf "$device"
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "fastest %.1f ms, median %.1f ms over %d starts\n", t[1] / 1000, t[int((NR + 1) / 2)] / 1000, NR }'
}

echo "plug-ins installed beside the program: $(measure no)"
echo "plug-ins in the device's \\Windows:     $(measure yes)"
