#!/usr/bin/env bash
# Kestrune under the pen on upright and turned screens, held in either hand:
# 240x320 and 480x640 upright, 320x240 and 640x480 turned a quarter, and
# each with "Left Hand" (half a turn more). On every one a tap on each
# main-menu item opens that item, a tap on a row of the career list
# chooses that career (its map then shows), and a drag on the stick's grip
# pulls the stick back and strikes.
#   - Upright in the right hand, each screen a tap opens is the one the
#     keys open.
#   - Every other way of holding it shows, turned back, the upright run's
#     pictures: the same screens after the same taps.
#   - A tap on "Quit" ends the program.
#   kestrune_taps.sh KESTRUNE WIDTHxHEIGHT ROTATION
# WIDTHxHEIGHT is the upright screen (240x320 or 480x640), ROTATION the
# quarter turns of the picture on it (0 to 3; 1 and 3 on the screen wider
# than high); the tests run each.
set -eu
program=$(realpath "$1")
upright=$2
wanted=$3
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch

# A careers file of three careers (ksCareers.dat), each past its
# introduction, with 0, 2 and 4 rooms open, so each one's map differs.
# Made once, with bash's own printf: a process a field would cost more
# than the runs it feeds.
bytes= # the file's bytes as printf escapes
le16() {
  local hex
  printf -v hex '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255))
  bytes+=$hex
}
le32() {
  le16 $(($1 & 65535))
  le16 $((($1 >> 16) & 65535))
}
zeros() {
  local i
  for ((i = 0; i < $1; i++)); do bytes+='\x00'; done
}
career() { # NICKNAME LEVEL: money 500, rating 1100, one match played, 10-Ball, Easy
  local hex
  le32 500
  le16 0
  le16 1100
  le16 0
  le16 1
  le16 0
  zeros 11
  bytes+='\x03\x00\x01\x00'
  printf -v hex '\\x%02x' "$2"
  bytes+=$hex
  bytes+='\x01\x00\x00\x00\x00\x00'
  zeros 8
  bytes+=$1
  zeros $((32 - ${#1}))
  zeros $((1384 - 76))
}
le32 $((0xAA55))
le32 3
career ann 0
career bob 2
career cid 4
zeros $((13 * 1384))
# shellcheck disable=SC2059 # the bytes are the format
printf "$bytes" >"$work/ksCareers.dat"

# at W H R FX FY: where the point at (FX, FY), 16.16 fractions of the
# upright picture, lies on a W x H screen showing the picture turned R
# quarter turns (as the display lays its pixels).
at() {
  local w=$1 h=$2 r=$3 uw uh ux uy
  if [ $((r & 1)) = 1 ]; then uw=$h uh=$w; else uw=$w uh=$h; fi
  ux=$(($4 * uw >> 16)) uy=$(($5 * uh >> 16))
  case $r in
    0) echo "$ux $uy" ;;
    1) echo "$uy $((h - 1 - ux))" ;;
    2) echo "$((w - 1 - ux)) $((h - 1 - uy))" ;;
    3) echo "$((w - 1 - uy)) $ux" ;;
  esac
}

# The main menu's buttons (centre x, and the centre y of each), the career
# list's second row, the select screen's Start and the stick's grip as the
# first aim shows it, in fractions of the upright picture.
menu_x=30831
declare -A item_y=([career]=24576 [quick]=31278 [settings]=37980 [about]=44683 [help]=51385 [quit]=58088)
row_x=9830 row_y=30310
start_x=50641 start_y=60322
grip_x=32768
grip_y=(59801 61849 63897 65126 60211)

# The direction key that moves the focus down on a screen turned r times.
down_key=(down right up left)

# The menus by the pen: each item, the back key between them, the second
# career's row and Start, and last Quit.
menus_script() { # W H R
  echo "wait 7600"
  echo "tap $(at "$@" $menu_x "${item_y[career]}")"
  echo "wait 400"
  echo "screenshot career.png"
  echo "tap $(at "$@" $row_x $row_y)"
  echo "wait 300"
  echo "screenshot row.png"
  echo "tap $(at "$@" $start_x $start_y)"
  echo "wait 800"
  echo "screenshot map.png"
  printf 'key 9\nwait 400\nkey 9\nwait 400\n'
  for item in quick settings about help; do
    echo "tap $(at "$@" $menu_x "${item_y[$item]}")"
    echo "wait 400"
    echo "screenshot $item.png"
    printf 'key 9\nwait 400\n'
  done
  echo "tap $(at "$@" $menu_x "${item_y[quit]}")"
  echo "wait 400"
  echo "screenshot still_running.png"
  echo "quit"
}

# The same items from the keys: Enter on each in turn, the focus moved down
# by the direction key that moves it down on this screen.
keys_script() { # R
  local d=${down_key[$1]}
  echo "wait 7600"
  printf 'key enter\nwait 400\nscreenshot career.png\nkey 9\nwait 400\n'
  for item in quick settings about help; do
    printf 'key %s\nwait 200\nkey enter\nwait 400\nscreenshot %s.png\nkey 9\nwait 400\n' "$d" "$item"
  done
  echo quit
}

# Quick Play, practice alone, to the first aim; then the pen takes the
# stick by its grip, pulls it back and pushes it forward.
match_script() { # W H R
  echo "wait 7600"
  echo "tap $(at "$@" $menu_x "${item_y[quick]}")"
  echo "wait 400"
  echo "key 3"
  echo "wait 6000"
  echo "screenshot aim.png"
  echo "down $(at "$@" $grip_x "${grip_y[0]}")"
  for k in 1 2 3; do
    echo "wait 40"
    echo "move $(at "$@" $grip_x "${grip_y[$k]}")"
  done
  echo "wait 40"
  echo "screenshot pulled.png"
  echo "wait 20"
  echo "move $(at "$@" $grip_x "${grip_y[4]}")"
  echo "up $(at "$@" $grip_x "${grip_y[4]}")"
  echo "wait 1500"
  echo "screenshot struck.png"
  echo "quit"
}

# run NAME W H SCRIPT DEVICE: the program on a device of that screen size
# from the script; its shots go to $work/NAME/.
run() {
  local dir="$work/$1"
  mkdir -p "$dir"
  (cd "$dir" && DEVICE_BACKEND=headless DEVICE_CLOCK=virtual DEVICE_ROOT="$5" DEVICE_SCREEN_WIDTH=$2 \
    DEVICE_SCREEN_HEIGHT=$3 DEVICE_SCRIPT="$4" timeout 300 "$program" 2>"$dir/errors.txt") || {
    cat "$dir/errors.txt"
    echo "Kestrune failed at ${2}x$3 ($1)"
    exit 1
  }
}

# device NAME BASE HAND: a copy of the base device with the careers and
# the hand ("Orientation", byte 40 of the preferences: 0 or 1) set.
device() {
  rm -rf "$work/$1"
  cp -r "$2" "$work/$1"
  cp "$work/ksCareers.dat" "$work/$1/My Documents/ksCareers.dat"
  printf "\\x0$3" | dd of="$work/$1/My Documents/ksPref.dat" bs=1 seek=40 conv=notrunc status=none
  echo "$work/$1"
}

# compare PAIR...: for each PAIR "A|B|VIEW_A|VIEW_B", the colour values
# (three a pixel) of B that are off A's by more than the few steps that
# scaling a picture turned or not may differ in, each looked at through its
# view first (the pixels tool's: quarter turns clockwise, and "/top" for the
# upper half; none: as they are; VIEW_B none: A's), in off[] in the same
# order. One start of the tool compares them all.
compare() {
  local args=() lines=() pair a b va vb
  for pair in "$@"; do
    IFS='|' read -r a b va vb <<<"$pair"
    va=${va:-0}
    args+=("$a" "$b" "$va" "${vb:-$va}")
  done
  mapfile -t lines < <(pixels --differ 16 "${args[@]}" || true)
  off=("${lines[@]%% *}")
  [ "${#off[@]}" = $# ] && [[ "${off[*]}" =~ ^[0-9\ ]+$ ]] || {
    echo "the pictures at $tag could not be compared: ${lines[*]}"
    exit 1
  }
}

w=${upright%x*} h=${upright#*x}
# A first start on a device of this size passes the welcome pages.
mkdir -p "$work/base-$w"
printf 'wait 7600\nkey 3\nwait 300\nkey 3\nwait 300\nquit\n' >"$work/base.script"
run "base-$w-run" "$w" "$h" "$work/base.script" "$work/base-$w"
allowed=$((w * h * 3 / 1000))
# The upright run's career list and map, which every way of holding it
# shows turned.
if [ "$wanted" != 0 ]; then
  menus_script "$w" "$h" 0 >"$work/menus-$w-$h-0.script"
  run "menus-$w-$h-0" "$w" "$h" "$work/menus-$w-$h-0.script" "$(device "dev-menus-$w-$h-0" "$work/base-$w" 0)"
fi
r=$wanted
if [ $((r & 1)) = 1 ]; then sw=$h sh=$w; else sw=$w sh=$h; fi
tag="$sw-$sh-$r"
menus_script "$sw" "$sh" "$r" >"$work/menus-$tag.script"
keys_script "$r" >"$work/keys-$tag.script"
match_script "$sw" "$sh" "$r" >"$work/match-$tag.script"
run "menus-$tag" "$sw" "$sh" "$work/menus-$tag.script" "$(device "dev-menus-$tag" "$work/base-$w" $((r / 2)))"
run "keys-$tag" "$sw" "$sh" "$work/keys-$tag.script" "$(device "dev-keys-$tag" "$work/base-$w" $((r / 2)))"
run "match-$tag" "$sw" "$sh" "$work/match-$tag.script" "$(device "dev-match-$tag" "$work/base-$w" $((r / 2)))"
m="$work/menus-$tag" k="$work/keys-$tag" g="$work/match-$tag"
items=(career quick settings about help)
for item in "${items[@]}"; do headless_shots_named "$m/$item" "$k/$item"; done
headless_shots_named "$m/row" "$m/map"
pairs=()
for item in "${items[@]}"; do pairs+=("$k/$item.png|$m/$item.png||"); done
shots=(row map)
for shot in "${shots[@]}"; do pairs+=("$work/menus-$w-$h-0/$shot.png|$m/$shot.png|0|$r"); done
compare "${pairs[@]}"
# Each main-menu item tapped opens what the keys open.
for i in "${!items[@]}"; do
  [ "${off[i]}" -le "$allowed" ] || {
    echo "a tap on the main menu's ${items[i]} at $tag opens another screen than the keys (${off[i]} values differ)"
    exit 1
  }
done
[ ! -e "$m/still_running.png" ] || {
  echo "a tap on Quit left the program running at $tag"
  exit 1
}
# The second career's row and Start: its map, as upright.
for j in "${!shots[@]}"; do
  i=$((${#items[@]} + j))
  [ "${off[i]}" -le "$allowed" ] || {
    echo "the career list tapped at $tag shows another ${shots[j]} than upright (${off[i]} values differ)"
    exit 1
  }
done
# The grip: pulled back, only the lower half of the picture changes (the
# stick); a pen that missed it would turn the whole view. Let go, the
# stroke breaks the rack in the upper half.
headless_shots_named "$g/aim" "$g/pulled" "$g/struck"
top="$r/top"
compare "$g/aim.png|$g/pulled.png||" "$g/aim.png|$g/pulled.png|$top|" "$g/aim.png|$g/struck.png|$top|"
moved=${off[0]} above=${off[1]} broke=${off[2]}
[ "$moved" -gt "$allowed" ] && [ "$above" -le "$allowed" ] || {
  echo "the pen on the stick's grip at $tag did not pull the stick back ($moved values changed, $above above the middle)"
  exit 1
}
[ "$broke" -gt "$allowed" ] || {
  echo "the pen stroke on the grip at $tag did not strike ($broke values changed above the middle)"
  exit 1
}
echo "taps and drags land where the picture shows them at $upright turned $wanted"
