#!/usr/bin/env bash
# The home screen over a registry or a layout file it cannot read shows what
# a new device shows (the default layout, its plug-ins and colours), pixel
# for pixel, and says on the screen what it could not read (a headless
# message box is written to standard error); the damaged file is left as it
# is for the person to mend. Damages: the registry with a key line listed
# twice, cut short inside a value, or garbage; the default layout file cut
# short.
#   run_damaged_settings.sh HOME
set -u
program=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
# Everything the screen shows from the host is pinned.
export DEVICE_BACKEND=headless DEVICE_CLOCK=virtual DEVICE_POWER_BATTERY_PERCENT=64 DEVICE_POWER_BATTERY_FLAG=1 \
  DEVICE_POWER_AC_LINE=0 DEVICE_MEMORY_TOTAL_BYTES=268435456 DEVICE_MEMORY_AVAILABLE_BYTES=134217728 \
  DEVICE_FREE_BYTES=1000000000 "DEVICE_NETWORK_INTERFACES=eth0" \
  "DEVICE_NETWORK_ETH0_ADDRESS=192.168.7.20/255.255.255.0" DEVICE_NETWORK_HOST_NAME=pocket

# run DEVICE SHOT: the home screen on the device, its screen at SHOT.
run() {
  printf 'wait 500\nscreenshot %s\nquit\n' "$work/$2" >"$work/run.script"
  DEVICE_ROOT="$1" DEVICE_SCRIPT="$work/run.script" "$program" 2>"$work/said.txt" || {
    echo "$2: the home screen failed"
    cat "$work/said.txt"
    exit 1
  }
}

run "$work/fresh" fresh.png
registry=.runtime/registry.dat
layout="Storage/Application Data/Home/default.home.xml"
said_registry="Home: The device's registry cannot be read: the home screen shows the default layout, plug-ins and colours"
said_layout="Home: The home screen's layout cannot be read (\\Storage\\Application Data\\Home\\default.home.xml"

# damage NAME: damages the copy of the used device in $work/NAME; prints the
# damaged file's path below it and what the home screen must say.
damage() {
  local dir="$work/$1"
  case $1 in
    duplicate-key)
      echo '[HKEY_CURRENT_USER\ControlPanel\Home]' >>"$dir/$registry"
      echo "$registry|$said_registry"
      ;;
    cut-short)
      local at
      at=$(grep -bo '"Scheme" = sz' "$dir/$registry" | cut -d: -f1)
      head -c $((at + 20)) "$dir/$registry" >"$work/cut" && cp "$work/cut" "$dir/$registry"
      echo "$registry|$said_registry"
      ;;
    garbage)
      printf 'device-registry \001\377\376 [[[ = =\n\000\000' >"$dir/$registry"
      echo "$registry|$said_registry"
      ;;
    layout)
      head -c 300 "$dir/$layout" >"$work/cut" && cp "$work/cut" "$dir/$layout"
      echo "$layout|$said_layout"
      ;;
  esac
}

failed=0
for name in duplicate-key cut-short garbage layout; do
  cp -r "$work/fresh" "$work/$name"
  IFS='|' read -r file said < <(damage "$name")
  cp "$work/$name/$file" "$work/damaged"
  run "$work/$name" "$name.png"
  problem=""
  if ! cmp -s "$work/fresh.png" "$work/$name.png"; then
    problem="the screen is not the one a new device shows"
  elif ! grep -qF "$said" "$work/said.txt"; then
    problem="nothing said \"$said\""
  elif ! cmp -s "$work/damaged" "$work/$name/$file"; then
    problem="the damaged $file was changed"
  fi
  if [ -n "$problem" ]; then
    echo "$name: $problem"
    cat "$work/said.txt"
    failed=1
  else
    echo "$name: a new device's home screen, and said: $(grep -F "$said" "$work/said.txt")"
  fi
  rm -rf "${work:?}/$name"
done
exit $failed
