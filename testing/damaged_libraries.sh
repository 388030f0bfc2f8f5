#!/usr/bin/env bash
# A library a program loads that is there but cannot be loaded ends
# nothing: wherever the program looks for it, the program starts, its box
# names the library and why, and it goes on to its screen, the very screen
# it shows with an empty file in the library's place. Damages: cut short,
# its program headers or machine changed, a loaded segment (the first, or
# the read-only data one the loader never reads) past the file's end, the
# second loaded segment over the first; a
# sound library whose start calls exit(0), _exit(0) or exit(3), aborts,
# crashes or never returns; a link to /dev/zero, /dev/urandom or out of the
# device. A library whose start never returns holds one start up to the
# trial's limit, once: the next start is told the kept refusal, and the
# library was started once.
#   damaged_libraries.sh PROGRAM LIBRARY START_LIBRARY [PLACE]
# PROGRAM: Home (its plug-ins in "\Windows", at a registered path, and
# installed beside the program, where a damaged file is refused without a
# trial; also one registered earlier and damaged since) or Kestrune
# (coredll.dll in "\Windows" and beside the program). LIBRARY: a
# sound library to damage. START_LIBRARY: one whose start does what
# CE_TEST_LIBRARY_START says (platform/tests/modules/start_library.cpp).
# PLACE: only the library in that place (a name below), so the places can
# run as tests of their own; the library damaged since it was registered
# goes with the place "registered".
set -u
program=$1
library=$2
starting=$3
only_place=${4:-}
program_name=${program##*/}
. "$(dirname "${BASH_SOURCE[0]}")/run_headless.sh"
headless_scratch
# Everything the screen shows from the host is pinned.
export DEVICE_CLOCK=virtual DEVICE_POWER_BATTERY_PERCENT=64 DEVICE_POWER_BATTERY_FLAG=1 DEVICE_POWER_AC_LINE=0 \
  DEVICE_MEMORY_TOTAL_BYTES=268435456 DEVICE_MEMORY_AVAILABLE_BYTES=134217728 DEVICE_FREE_BYTES=1000000000 \
  "DEVICE_NETWORK_INTERFACES=eth0" "DEVICE_NETWORK_ETH0_ADDRESS=192.168.7.20/255.255.255.0" \
  DEVICE_NETWORK_HOST_NAME=pocket

fail() {
  echo "$1"
  [ -z "${2:-}" ] || cat "$2"
  exit 1
}

# The library's first bytes (its ELF header and program headers), read
# once: a number read from them starts no process.
read -r -d '' -a library_head < <(od -An -v -t u1 -N 4096 "$library") || true
# A little-endian number of SIZE bytes at OFFSET of FILE.
number() {
  local i value=0
  if [ "$1" = "$library" ] && (($2 + $3 <= ${#library_head[@]})); then
    for ((i = $3 - 1; i >= 0; i--)); do value=$((value * 256 + library_head[$2 + i])); done
    echo "$value"
  else
    od -An -t "u$3" -j "$2" -N "$3" "$1" | tr -d ' '
  fi
}
# Writes the bytes (printf escapes) at OFFSET of FILE.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# The printf escapes of an 8-byte little-endian VALUE.
bytes8() {
  local i out=
  for i in 0 1 2 3 4 5 6 7; do out+=$(printf '\\x%02x' $((($1 >> (8 * i)) & 255))); done
  printf '%s' "$out"
}

# The program header of the library's read-only loaded segment past its
# first (its data, its resources: the loader maps it but never reads it),
# or, where the linker put all that is read-only in the first, its last
# loaded segment.
read_only_segment() {
  local phoff count i at first=1 last=
  phoff=$(number "$library" 32 8)
  count=$(number "$library" 56 2)
  for ((i = 0; i < count; i++)); do
    at=$((phoff + i * 56))
    [ "$(number "$library" "$at" 4)" = 1 ] || continue
    if [ $first = 1 ]; then
      first=0
      continue
    fi
    [ "$(number "$library" $((at + 4)) 4)" = 4 ] && echo "$at" && return
    last=$at
  done
  echo "$last"
}

# The program headers of the library's first two loaded segments.
first_loaded_segments() {
  local count i at found=()
  count=$(number "$library" 56 2)
  for ((i = 0; i < count && ${#found[@]} < 2; i++)); do
    at=$((first_header + i * 56))
    [ "$(number "$library" "$at" 4)" = 1 ] && found+=("$at")
  done
  echo "${found[@]}"
}

# What every damage reads of the library: its size, where its program
# headers end, where its first one lies, its read-only segment's header and
# its first two loaded segments' headers.
size=$(stat -c %s "$library")
first_header=$(number "$library" 32 8)
headers=$((first_header + $(number "$library" 56 2) * 56))
read_only_at=$(read_only_segment)
read -r first_loaded second_loaded <<<"$(first_loaded_segments)"

# damage KIND FILE: the library, damaged so, as FILE (a start kind: the
# starting library, as it is).
damage() {
  local at offset
  mkdir -p "${2%/*}"
  [ ! -e "$2" ] && [ ! -L "$2" ] || rm -f "$2"
  case "$1" in
    empty) : >"$2" ;;
    cut-after-headers) head -c "$headers" "$library" >"$2" ;;
    cut-to-an-eighth) head -c $((size / 8)) "$library" >"$2" ;;
    cut-to-600000) head -c 600000 "$library" >"$2" ;;
    segment-past-its-end)
      cp "$library" "$2"
      # The first loaded segment's file offset (a linker may put another
      # program header, the headers' own, before it).
      poke "$2" $((first_loaded + 8)) '\x00\x00\xff\x7f'
      ;;
    data-past-its-end)
      cp "$library" "$2"
      at=$read_only_at
      [ -n "$at" ] || fail "the library has no read-only segment to move"
      offset=$(number "$library" $((at + 8)) 8)
      poke "$2" $((at + 8)) "$(bytes8 $((0x10000000 + (offset & 0xfff))))"
      ;;
    another-machine)
      cp "$library" "$2"
      poke "$2" 18 '\xb7\x00'
      ;;
    overlapping-segments)
      cp "$library" "$2"
      # The second loaded segment at the first's offset and addresses.
      dd if="$library" of="$2" bs=1 skip=$((first_loaded + 8)) seek=$((second_loaded + 8)) count=24 conv=notrunc status=none
      ;;
    exit0 | _exit0 | exit3 | abort | crash | hang) cp "$starting" "$2" ;;
    link-to-zero) ln -s /dev/zero "$2" ;;
    link-to-urandom) ln -s /dev/urandom "$2" ;;
    # A sound library, outside the device.
    link-out) ln -s "$work/outside.dll" "$2" ;;
  esac
}
cp "$library" "$work/outside.dll"

# What the box says of each kind.
said() {
  case "$1" in
    empty | cut-after-headers | cut-to-an-eighth | cut-to-600000 | another-machine)
      echo '(its file is damaged: .+|it is not a library this device can load)'
      ;;
    segment-past-its-end | data-past-its-end) echo 'its file is damaged: a loaded segment lies past the end of its file' ;;
    overlapping-segments) echo 'its file is damaged: two of its loaded segments overlap' ;;
    _exit0) echo 'its file is damaged: its start ended the program \(status 0\)' ;;
    # exit() runs the exit handlers, of a sanitizer too, which may end the
    # process with its own status.
    exit0 | exit3) echo 'its file is damaged: its start ended the program \(status [0-9]+\)' ;;
    abort | crash) echo 'its file is damaged: (it crashed as it was loaded \(.+\)|its start ended the program \(status [0-9]+\))' ;;
    hang) echo 'its file is damaged: its start did not finish within [0-9]+ s' ;;
    link-*) echo 'its file is a link that leads out of the device' ;;
  esac
}

# run NAME KIND: the program headless on the device $work/NAME, its screen
# at $work/NAME.png; the starting library does what KIND says.
run() {
  local from=$program
  # A device whose program is installed apart, its plug-ins beside it.
  [ ! -x "$work/$1.inst/bin/$program_name" ] || from=$work/$1.inst/bin/$program_name
  CE_TEST_LIBRARY_START=$2 CE_TEST_LIBRARY_STARTS="$work/$1.starts" \
    headless_limited "$from" "$1" "$run_limit_s" "wait 500" "screenshot $work/$1.png" quit
  [ -s "$work/$1.png" ] || fail "$1: no screenshot" "$work/$1.out"
}

# The places of the library: "NAME FILE BOX": where it lies below the
# device root, and how the box begins (an extended regex).
case $program_name in
  Home)
    places=("windows|Windows/Pelmora.dll|Home: The plug-in Pelmora\.dll could not be loaded: "
      "registered|My Documents/Tessivo.dll|Home: The plug-in \\\\My Documents\\\\Tessivo\.dll could not be loaded: "
      "installed|Pelmora.dll|Home: The plug-in Pelmora\.dll could not be loaded: ")
    ;;
  Kestrune)
    places=("windows|Windows/coredll.dll|Kestrune: The library coredll\.dll could not be loaded: "
      "beside|Program Files/Kestrune/coredll.dll|Kestrune: The library coredll\.dll could not be loaded: ")
    ;;
  *) fail "no places known for $program" ;;
esac
if [ -n "$only_place" ]; then
  for entry in "${places[@]}"; do
    [ "${entry%%|*}" != "$only_place" ] || places=("$entry")
  done
  [ "${#places[@]}" = 1 ] && [ "${places[0]%%|*}" = "$only_place" ] || fail "no place $only_place for $program_name"
fi

# prepare NAME PLACE: a device for the place; the registered place is made
# so by a first start, its registry then naming the library's path there
# (made once, as registered.first, and copied); for the place "installed",
# the program is installed with its plug-ins in a folder of its own
# ($work/NAME.inst/bin, the platform's libraries in lib beside it).
prepare() {
  if [ "$2" = installed ]; then
    local bin=${program%/*}
    mkdir -p "$work/$1" "$work/$1.inst/bin"
    ln -s "$(cd "$bin/../lib" && pwd)" "$work/$1.inst/lib"
    cp "$program" "$bin/Tessivo.dll" "$library" "$work/$1.inst/bin/"
    return 0
  fi
  if [ "$2" != registered ]; then
    mkdir -p "$work/$1"
    return 0
  fi
  if [ ! -d "$work/registered.first" ]; then
    mkdir -p "$work/registered.first"
    run registered.first none
    sed -i 's/"\\Windows\\Tessivo\.dll"/"\\My Documents\\Tessivo.dll"/' "$work/registered.first/.runtime/registry.dat"
    has_line '"\\My Documents\\Tessivo\.dll"' "$work/registered.first/.runtime/registry.dat" ||
      fail "Tessivo is not registered"
  fi
  cp -a "$work/registered.first" "$work/$1"
}

# Where the library of the device NAME lies for the place.
at() {
  if [ "$2" = installed ]; then
    echo "$work/$1.inst/bin/$3"
  else
    echo "$work/$1/$3"
  fi
}

all_kinds=(cut-after-headers cut-to-an-eighth segment-past-its-end data-past-its-end another-machine exit0 _exit0 exit3
  abort crash hang link-to-zero link-to-urandom link-out)
# Installed with the program, a library is not tried: what its own file
# shows is refused (the loader refuses another machine's itself).
installed_kinds=(cut-after-headers cut-to-an-eighth cut-to-600000 segment-past-its-end data-past-its-end another-machine
  overlapping-segments)
# Segments over one another stop the loader, which ends the process: the
# home screen refuses them beside it (no trial) and in "\Windows" (its
# trial looks before it loads) with the same reason; the trial is the same
# in every other place and program.
windows_kinds=("${all_kinds[@]}")
[ "$(basename "$program")" != Home ] || windows_kinds+=(overlapping-segments)
for entry in "${places[@]}"; do
  IFS='|' read -r place file box <<<"$entry"
  kinds=("${all_kinds[@]}")
  [ "$place" != installed ] || kinds=("${installed_kinds[@]}")
  [ "$place" != windows ] || kinds=("${windows_kinds[@]}")
  # The screen with an empty file in the library's place.
  prepare "$place.empty" "$place"
  damage empty "$(at "$place.empty" "$place" "$file")"
  run "$place.empty" none
  for kind in "${kinds[@]}"; do
    name=$place.$kind
    prepare "$name" "$place"
    damage "$kind" "$(at "$name" "$place" "$file")"
    starts=2
    [ "$kind" = hang ] || starts=1
    for ((start = 1; start <= starts; start++)); do
      run "$name" "$kind"
      has_line "^$box$(said "$kind")\.$" "$work/$name.out" ||
        fail "$name (start $start): the box does not name the library with why:" "$work/$name.out"
      cmp -s "$work/$name.png" "$work/$place.empty.png" ||
        fail "$name (start $start): the program did not go on to its screen" "$work/$name.out"
    done
    case $kind in
      exit0 | _exit0 | exit3 | abort | crash | hang)
        trials=0
        while IFS= read -r line || [ -n "$line" ]; do [ -z "$line" ] || ((++trials)); done <"$work/$name.starts"
        [ "$trials" = 1 ] || fail "$name: the library was started $trials times, not once, in its trial"
        ;;
    esac
  done
done

[ "$program_name" = Home ] && [ "${only_place:-registered}" = registered ] || {
  echo "each library was refused with why, and the program went on"
  exit 0
}
# Registered from the device's own copy, which is damaged afterwards.
name=${library##*/}
mkdir -p "$work/later/Windows"
cp "$library" "$work/later/Windows/$name"
run later none
has_line "could not be loaded" "$work/later.out" && fail "the sound library was said not to load:" "$work/later.out"
damage cut-to-an-eighth "$work/later/Windows/$name"
run later none
has_line "^Home: The plug-in \\\\Windows\\\\$name could not be loaded: $(said cut-to-an-eighth)\.$" "$work/later.out" ||
  fail "a registered library damaged since is not named:" "$work/later.out"
echo "each library was refused with why, and the program went on"
