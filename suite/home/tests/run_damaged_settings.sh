#!/usr/bin/env bash
# The home screen over a registry or a layout file it cannot read shows what
# a new device shows (the default layout, its plug-ins and colours), pixel
# for pixel, and says on the screen what it could not read (a headless
# message box is written to standard error); the damaged file is left as it
# is for the person to mend. Damages: the registry with a key line listed
# twice, cut short inside a value, garbage, or without read permission
# (the platform says a damaged registry on standard error once, however
# many calls meet it); the default layout file cut short.
# In a window (the mode "window", on an X server: DISPLAY), the registry
# damaged and the layout cut short, the home screen started as a person
# starts it (no script) says both in one box, its own (the platform leaves
# the registry's to it), over the whole home screen: the launcher row
# around the box is drawn as it shows once the box is answered, and no
# other box comes.
#   run_damaged_settings.sh HOME [window]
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

# damage NAME [DEVICE]: damages the copy of the used device in $work/NAME
# (or DEVICE); prints the damaged file's path below it and what the home
# screen must say.
damage() {
  local dir=${2:-$work/$1}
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
    unreadable)
      chmod 0 "$dir/$registry"
      echo "$registry|$said_registry"
      ;;
    layout)
      head -c 300 "$dir/$layout" >"$work/cut" && cp "$work/cut" "$dir/$layout"
      echo "$layout|$said_layout"
      ;;
  esac
}

# The device screen's size, that of fresh.png (its PNG header's bytes 16 to
# 23, big-endian).
read -r -a header < <(od -An -tu1 -j16 -N8 "$work/fresh.png")
width=$(((header[2] << 8) | header[3])) height=$(((header[6] << 8) | header[7]))

# The window's picture now, in the device's pixels (24-bit RGB) into FILE:
# the largest whole multiple of the screen that fits the window, centred
# (the window's own scale).
#   device_picture WINDOW FILE
device_picture() {
  import -window "$1" -depth 8 "ppm:$work/window.ppm" 2>/dev/null || return 1
  local shownW shownH scale
  read -r shownW shownH < <(sed -n 2p "$work/window.ppm")
  scale=$((shownW / width < shownH / height ? shownW / width : shownH / height))
  [ "$scale" -ge 1 ] || return 1
  pixels "$work/window.ppm" \
    "$((width * scale))x$((height * scale))+$(((shownW - width * scale) / 2))+$(((shownH - height * scale) / 2))" "$scale" \
    >"$2" 2>/dev/null || return 1
  [ "$(stat -c %s "$2")" = $((width * height * 3)) ]
}

# The number of pixels of the boxes' navy (their caption bar and focused
# button, about as the device screen's 16 bits give it back) in a picture.
navy_pixels() { od -An -v -tu1 -w3 "$1" | awk '$1 < 8 && $2 < 8 && $3 > 120 && $3 < 140 { n++ } END { print n + 0 }'; }

if [ "${2:-}" = window ]; then
  dir="$work/window"
  cp -r "$work/fresh" "$dir"
  damage garbage "$dir" >/dev/null
  damage layout "$dir" >/dev/null
  fail() {
    echo "in a window: $1"
    cat "$work/said.txt"
    exit 1
  }
  env -u DEVICE_CLOCK DEVICE_BACKEND=sdl DEVICE_ROOT="$dir" "$program" 2>"$work/said.txt" &
  pid=$!
  # The box is up once it is said and its navy shows in the window.
  started=$SECONDS
  window=""
  until [ -n "$window" ] && grep -qF "$said_registry" "$work/said.txt" && device_picture "$window" "$work/box.rgb" &&
    [ "$(navy_pixels "$work/box.rgb")" -gt 100 ]; do
    running "$pid" || fail "the home screen ended"
    ! grep -q "^Registry: " "$work/said.txt" || fail "the platform's box came first: two boxes say it"
    [ $((SECONDS - started)) -lt "$run_limit_s" ] || fail "no box showed in $run_limit_s s"
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    nap 0.1
  done
  boxes() { grep -cE "^(Registry|Home): " "$work/said.txt"; }
  [ "$(boxes)" = 1 ] || fail "more than one box came before the home screen's own"
  grep -qF "${said_layout#Home: }" "$work/said.txt" || fail "the box does not say the layout could not be read"
  # Answered, the box goes and the whole home screen shows.
  xdotool windowfocus "$window" key Return 2>/dev/null
  until device_picture "$window" "$work/screen.rgb" && [ "$(navy_pixels "$work/screen.rgb")" = 0 ]; do
    running "$pid" || fail "the home screen ended"
    [ $((SECONDS - started)) -lt "$run_limit_s" ] || fail "the box did not go in $run_limit_s s"
    nap 0.1
  done
  [ "$(boxes)" = 1 ] || fail "another box came"
  # The launcher row (device rows 49 to 70 of the default layout) around
  # the box, 2 pixels clear of the box's navy, is as the whole home screen
  # shows it: its icons, many colours, not the bare bar.
  read -r differing colours < <(
    paste -d ' ' <(od -An -v -tu1 -w3 "$work/box.rgb") <(od -An -v -tu1 -w3 "$work/screen.rgb") |
      awk -v width="$width" '{ x = (NR - 1) % width; y = int((NR - 1) / width)
          a[NR] = $1 " " $2 " " $3; b[NR] = $4 " " $5 " " $6
          if ($1 < 8 && $2 < 8 && $3 > 120 && $3 < 140) { if (!n++ || x < left) left = x; if (x > right) right = x
            if (n == 1) top = y; bottom = y } }
        END { for (i = 1; i <= NR; i++) { x = (i - 1) % width; y = int((i - 1) / width)
            if (y < 49 || y > 70) continue
            if (x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= bottom + 2) continue
            if (a[i] != b[i]) differing++; if (!(b[i] in seen)) { seen[b[i]]; colours++ } }
          print differing + 0, colours + 0 }')
  [ "$differing" = 0 ] || fail "the launcher row around the box is not drawn whole ($differing pixels differ)"
  [ "$colours" -ge 8 ] || fail "too little of the launcher row shows around the box to tell ($colours colours)"
  kill "$pid"
  wait "$pid" 2>/dev/null
  echo "in a window: one box, the home screen's, over the home screen with its launcher row drawn"
  exit 0
fi

failed=0
for name in duplicate-key cut-short garbage unreadable layout; do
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
  elif [ "$file" = "$registry" ] && [ "$(grep -c '^registry: ' "$work/said.txt")" != 1 ]; then
    problem="the registry's damage was said $(grep -c '^registry: ' "$work/said.txt") times, not once"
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
