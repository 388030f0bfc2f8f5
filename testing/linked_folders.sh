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
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
. "$here/run_headless.sh"
headless_scratch
shopt -s dotglob nullglob

# snapshot NAME FOLDER: sets the array NAME to what the folder holds, all
# the way down (names, kinds, sizes, times), as find lists it; for the
# host's root only the names of its own entries (by bash), whose times other
# programs change all along. A process start costs more than the run's
# checks: same compares find's orders first and sorts only snapshots that
# differ there, so a folder listed in another order is still the same.
# shellcheck disable=SC2034 # into: the caller's array
snapshot() {
  local -n into=$1
  if [ "$2" = / ]; then
    entries "$1" /
  else
    mapfile -t into < <(find "$2" -mindepth 1 -printf '%p %y %s %T@\n')
  fi
}

# same NAME NAME: the two snapshots hold the same lines, in any order.
same() {
  local -n one=$1 other=$2
  local a b
  printf -v a '%s\n' "${one[@]}"
  printf -v b '%s\n' "${other[@]}"
  [ "$a" = "$b" ] || [ "$(sort <<<"$a")" = "$(sort <<<"$b")" ]
}

# entries NAME FOLDER: sets the array NAME to the names in the folder.
# shellcheck disable=SC2034 # names: the caller's array
entries() {
  local -n names=$1
  local -a found=("${2%/}"/*)
  names=("${found[@]#"${2%/}"/}")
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
# The runs' waits share one pipe, opened here (nap).
nap 0
failed=0

# check PROGRAM PLACE TARGET_NAME TARGET MUST_SAY: one run on a device of
# its own.
check() {
  local program=$1 place=$2 name=$3 target=$4 must=$5
  local what dev folder status now started entry made=() before=() after=()
  what="${program##*/}: $place as a link to $name"
  dev=$work/${program##*/}-$name-${place//\//_}
  dev=${dev// /_}
  # The device's folders, but for the place and what it holds (the link
  # stands there), made with the place's parent and the outside target in
  # one process.
  local folders=()
  for folder in .runtime/windows Windows "My Documents" "Program Files" "Application Data" "Storage Card"; do
    [ "$folder" = "$place" ] || [[ $folder == "$place/"* ]] || folders+=("$dev/$folder")
  done
  [[ $place != */* ]] || folders+=("$dev/${place%/*}")
  if [ "$name" = outside ]; then
    target=$dev.outside
    folders+=("$target/inner")
  fi
  mkdir -p "${folders[@]}"
  if [ "$name" = outside ]; then
    echo kept >"$target/inner/kept.txt"
    echo "not the device's" >"$target/registry.dat"
  fi
  [ "$name" = device-root ] && target=$dev
  ln -s "$target" "$dev/$place"
  if [ "$name" = device-root ]; then
    entries before "$dev"
  else
    snapshot before "$target"
  fi
  # In the background, watched by bash: the run may take $run_limit_s.
  DEVICE_BACKEND=headless DEVICE_ROOT="$dev" DEVICE_SCRIPT="$work/script" DEVICE_STORAGE_CARDS="Storage Card" \
    "$program" >"$dev.out" 2>&1 &
  local pid=$!
  now_ms started
  while running "$pid"; do
    now_ms now
    if [ $((now - started)) -ge $((run_limit_s * 1000)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      echo "$what: still running after $run_limit_s s"
      cat "$dev.out"
      return 1
    fi
    nap 0.02
  done
  status=0
  wait "$pid" || status=$?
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
    entries after "$dev"
    local -A had=()
    local own='^(Windows|My Documents|Program Files|Application Data|Storage|Storage Card|Temp)$'
    for entry in "${before[@]}"; do had[$entry]=1; done
    for entry in "${after[@]}"; do
      [ -n "${had[$entry]:-}" ] || [[ $entry =~ $own ]] || made+=("$entry")
    done
    [ ${#made[@]} = 0 ] || {
      echo "$what: made in the device root: ${made[*]}"
      return 1
    }
  else
    snapshot after "$target"
    same before after || {
      echo "$what: something changed outside the device"
      diff <(printf '%s\n' "${before[@]}" | sort) <(printf '%s\n' "${after[@]}" | sort)
      return 1
    }
  fi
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
