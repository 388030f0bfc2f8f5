#!/usr/bin/env bash
# Each program of the device starts headless with a link in the place of a
# folder the platform or a program writes into, the link leading to a
# folder outside the device, to the host's root or to the device root
# itself: the program ends as its script ends, names the link where it
# meets it (the runtime folder and the windows folder at every start, and
# the folder it writes into first), and nothing outside the device changes
# (nor is anything but the device's own top folders made in the device
# root).
#   linked_folders.sh PROGRAM...
set -u
. "$(dirname "${BASH_SOURCE[0]}")/run_headless.sh"
headless_scratch

# What a folder holds, all the way down (names, kinds, sizes, times); for
# the host's root only the names of its own entries, whose times other
# programs change all along.
snapshot() {
  if [ "$1" = / ]; then
    ls -A /
  else
    find "$1" -mindepth 1 -printf '%p %y %s %T@\n' | sort
  fi
}

# Whether a line of FILE holds TEXT as it is.
says() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line != *"$1"* ]] || return 0
  done <"$2"
  return 1
}

printf 'wait 500\n' >"$work/script"
failed=0

# check PROGRAM PLACE TARGET_NAME TARGET MUST_SAY: one run on a device of
# its own.
check() {
  local program=$1 place=$2 name=$3 target=$4 must=$5
  local what dev before status made
  what="${program##*/}: $place as a link to $name"
  dev=$work/${program##*/}-$name-${place//\//_}
  dev=${dev// /_}
  mkdir -p "$dev/.runtime/windows" "$dev/Windows" "$dev/My Documents" "$dev/Program Files" "$dev/Application Data" \
    "$dev/Storage Card"
  if [ "$name" = outside ]; then
    target=$dev.outside
    mkdir -p "$target/inner"
    echo kept >"$target/inner/kept.txt"
    echo "not the device's" >"$target/registry.dat"
  fi
  [ "$name" = device-root ] && target=$dev
  rm -rf "${dev:?}/$place"
  ln -s "$target" "$dev/$place"
  before=$(snapshot "$target")
  [ "$name" = device-root ] && before=$(ls -A "$dev")
  DEVICE_BACKEND=headless DEVICE_ROOT="$dev" DEVICE_SCRIPT="$work/script" DEVICE_STORAGE_CARDS="Storage Card" \
    timeout "$run_limit_s" "$program" >"$dev.out" 2>&1
  status=$?
  if [ "$status" != 0 ]; then
    echo "$what: status $status"
    cat "$dev.out"
    return 1
  fi
  if [ "$must" = yes ] && ! says "$dev/$place is a link" "$dev.out"; then
    echo "$what: the link is not named"
    cat "$dev.out"
    return 1
  fi
  if [ "$name" = device-root ]; then
    # Only the device's own top folders may be new there.
    made=$(comm -13 <(echo "$before") <(ls -A "$dev") | grep -vxE 'Windows|My Documents|Program Files|Application Data|Storage|Storage Card|Temp')
    [ -z "$made" ] || {
      echo "$what: made in the device root: $made"
      return 1
    }
  elif [ "$(snapshot "$target")" != "$before" ]; then
    echo "$what: something changed outside the device"
    diff <(echo "$before") <(snapshot "$target")
    return 1
  fi
  rm -rf "$dev" "$dev.outside" "$dev.out"
}

for program in "$@"; do
  name=${program##*/}
  # The folder each program writes into first, besides the platform's.
  case "$name" in
    Home) first=Windows ;;
    Vocamo) first="My Documents/My Vocamo" ;;
    Kestrune) first="Program Files/Kestrune" ;;
    *) first=.runtime ;;
  esac
  places=(.runtime .runtime/windows Windows "My Documents" "My Documents/My Vocamo" "Program Files" "Program Files/$name"
    "Application Data" "Storage Card" Temp)
  for place in "${places[@]}"; do
    # Vocamo cannot save its settings in its own folder then, and asks about
    # it on its own form once its script has ended, which nobody answers.
    [ "$name" = Vocamo ] && [[ "Program Files/Vocamo" == "$place"* ]] && continue
    must=no
    case "$place" in
      .runtime | .runtime/windows | "$first") must=yes ;;
    esac
    # The three targets side by side, each on a device of its own.
    pids=()
    for target in outside:x host-root:/ device-root:x; do
      check "$program" "$place" "${target%%:*}" "${target#*:}" "$must" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do
      wait "$pid" || failed=1
    done
  done
done
exit $failed
