#!/usr/bin/env bash
# A damaged plug-in library in the device's own "\Windows" (over the
# installed one) crashes nothing: for each damage (cut short, its program
# headers or machine changed, empty) the home screen starts, ends with its
# script, and its box names the library and why. So does a plug-in
# registered earlier whose library is damaged since: the registered path is
# named.
#   run_damaged_plugin.sh HOME LIBRARY
set -u
program=$1
library=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# A little-endian number of SIZE bytes at OFFSET of FILE.
number() { od -An -t "u$3" -j "$2" -N "$3" "$1" | tr -d ' '; }
# Writes the bytes (printf escapes) at OFFSET of FILE.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# damage KIND FILE: the library, damaged so, as FILE.
damage() {
  local size headers
  size=$(stat -c %s "$library")
  headers=$(($(number "$library" 32 8) + $(number "$library" 56 2) * 56))
  case "$1" in
    empty) : >"$2" ;;
    cut-after-headers) head -c "$headers" "$library" >"$2" ;;
    cut-to-an-eighth) head -c $((size / 8)) "$library" >"$2" ;;
    segment-past-its-end)
      cp "$library" "$2"
      # The first program header's file offset (a loaded segment's).
      poke "$2" $(($(number "$library" 32 8) + 8)) '\x00\x00\xff\x7f'
      ;;
    another-machine)
      cp "$library" "$2"
      poke "$2" 18 '\xb7\x00'
      ;;
  esac
}

# run NAME: the home screen headless on the device $work/NAME.
run() {
  headless_limited "$program" "$1" 300 "wait 500"
}

name=$(basename "$library")
for kind in empty cut-after-headers cut-to-an-eighth segment-past-its-end another-machine; do
  mkdir -p "$work/$kind/Windows"
  damage "$kind" "$work/$kind/Windows/$name"
  run "$kind"
  grep -qE "^Home: The plug-in $name could not be loaded: (its file is damaged|it is not a library this device can load)\.$" \
    "$work/$kind.out" || {
    echo "$kind: the box does not name the library:"
    cat "$work/$kind.out"
    exit 1
  }
done

# Registered from the device's own copy, which is damaged afterwards.
mkdir -p "$work/later/Windows"
cp "$library" "$work/later/Windows/$name"
run later
grep -q "could not be loaded" "$work/later.out" && {
  echo "the sound library was said not to load:"
  cat "$work/later.out"
  exit 1
}
damage cut-to-an-eighth "$work/later/Windows/$name"
run later
grep -qF "Home: The plug-in \\Windows\\$name could not be loaded: its file is damaged." "$work/later.out" || {
  echo "a registered library damaged since is not named:"
  cat "$work/later.out"
  exit 1
}
echo "each damaged library was named and crashed nothing"
