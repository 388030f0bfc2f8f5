#!/usr/bin/env bash
# Every way a person ends the recorder, in one state they can reach: the
# window's close (the script's quit), Menu > Exit where the menu can be
# reached, and the desktop's SIGTERM, SIGHUP and SIGINT. Each run is headless
# on the real clock, on a device of its own holding two recordings and a
# Settings.xml with the display going dark after 10 s; the run first changes
# a setting (the recording format), then reaches the state, where a
# screenshot, once the program has settled, marks the moment right before
# the way of ending; the script then holds the program until it ends ("wait
# end"). Each must end with status 0 (its limits only tell an end from a
# hang), with Settings.xml written anew, and every recording whole (ffmpeg
# reads it to its end without an error): the one being recorded (empty when
# the end came before any sound reached it), and the one being renamed under
# its new name when the name was good, else under its old one. Every other
# way leaves the same Settings.xml and the same recordings as the close. The
# ways run at once.
#   quit_in_every_state.sh PROGRAM OTHER_SKIN DATA_FOLDER DEVICES SCREEN STATE
# OTHER_SKIN is a compiled skin of another version (the start-up warning),
# DATA_FOLDER the recorder's data folder, DEVICES the build's folder of what
# every run starts from: mic.wav (a minute of 440 Hz, the microphone) and
# ways/WAY/device for each way, holding memo001.wav (20 s of 660 Hz) and
# taken.wav (1 s of 880 Hz). SCREEN the screen's size: 240x320
# or 480x640, or "smartphone" for a Smartphone (no pen and no input panel:
# its list's first row starts selected, and the states reached with the pen
# or the panel are not there). STATE is one of the states below.
set -eu
program=$1
other_skin=$2
data=$3
devices=$4
screen=$5
wanted=$6
# Where the pen finds the list's first row and the position bar's knob.
platform=PocketPC width=240 height=320
case $screen in
  480x640) row='tap 120 95;' knob=66 bar=545 width=480 height=640 ;;
  smartphone) row='' knob=0 bar=0 platform=Smartphone ;;
  *) row='tap 60 60;' knob=33 bar=260 ;;
esac
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
# shellcheck source-path=SCRIPTDIR source=../../../testing/run_headless.sh
. "$here/../../../testing/run_headless.sh"
headless_scratch
# The states, each a name and the script lines that reach it (';' between
# lines). The list's first row is memo001.wav; its menu opens with Enter.
row_menu="${row}key enter"
states=(
  "idle|"
  "recording|softkey left;wait 1500"
  "paused|softkey left;wait 1500;softkey right;wait 200"
  "playing|$row_menu;menu Play;wait 500"
  "seeking|$row_menu;menu Play;wait 500;down $knob $bar;move $((knob * 3)) $bar"
  "rename_good|$row_menu;menu Rename;text fresh"
  "rename_bad|$row_menu;menu Rename;text a\\b"
  "rename_taken|$row_menu;menu Rename;text taken"
  "input_panel|sip on"
  "menu|softkey right"
  "submenu|softkey right;menu Recording format"
  "message|$row_menu;menu Rename;text a\\b;key enter"
  "question|$row_menu;menu Delete"
  "about|softkey right;menu About"
  "warning|"
  "display_off|$row_menu;menu Play;wait 10500"
)
known= lines=
for entry in "${states[@]}"; do
  if [ "${entry%%|*}" = "$wanted" ]; then
    known=1
    lines=${entry#*|}
  fi
done
[ -n "$known" ] || {
  echo "no state $wanted"
  exit 2
}
if [ "$platform" = Smartphone ] && { [ "$wanted" = seeking ] || [ "$wanted" = input_panel ]; }; then
  echo "no state $wanted on a Smartphone"
  exit 2
fi
[ -s "$devices/mic.wav" ] || {
  echo "no sounds in $devices (the build makes them with ffmpeg)"
  exit 2
}
# Every way's device, in $work/WAY, made by one copy.
cp -r "$devices/ways/." "$work/"
if [ "$wanted" = warning ]; then
  mkdir -p "$work/warned/skins/alternative"
  cp -r "$data"/. "$work/warned/"
  cp "$other_skin" "$work/warned/skins/alternative/alternative.skin"
fi

# exit_lines STATE: sets $exits to the lines of Menu > Exit where the menu
# bar's Menu shows (or the menu is open). A rename whose name cannot be
# given is said at the close, and answered.
exit_lines() {
  case $1 in
    idle | rename_good | input_panel) exits='softkey right;menu Exit' ;;
    rename_bad | rename_taken) exits='softkey right;menu Exit;key escape' ;;
    menu) exits='menu Exit' ;;
    submenu) exits='key escape;menu Exit' ;;
    *) exits='' ;;
  esac
}

# One state and way in $work/WAY (its device copied there): prints a line
# that starts with "ok" or "FAIL".
run_case() {
  local state=$1 lines=$2 way=$3 name="$1-$3"
  local dir="$work/$3" folder="$data" signal=
  local recordings="$dir/device/My Documents/My Vocamo"
  local settings_dir="$dir/device/Program Files/Vocamo"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings ScreenOff="1"/>\n' >"$settings_dir/Settings.xml"
  [ "$state" != warning ] || folder="$work/warned"
  case $way in close | exit) ;; *) signal=$way ;; esac
  {
    echo 'wait 600'
    # The start-up warning stands in front of the menu.
    [ "$state" = warning ] || printf 'softkey right\nmenu Recording format\nmenu MP3, high quality\nwait 300\n'
    [ -z "$lines" ] || printf '%s\n' "${lines//;/$'\n'}"
    printf 'wait 300\nsettle\n'
    echo "screenshot $dir/mark.png"
    case $way in
      close) echo quit ;;
      exit)
        local exits
        exit_lines "$state"
        printf '%s\n' "${exits//;/$'\n'}"
        ;;
    esac
    echo 'wait end'
  } >"$dir/run.script"
  (
    cd "$dir"
    export DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$dir/device" DEVICE_SCRIPT="$dir/run.script" \
      DEVICE_MIC="$devices/mic.wav" DEVICE_PROGRAM_FOLDER="$folder" DEVICE_SCREEN_WIDTH=$width \
      DEVICE_SCREEN_HEIGHT=$height DEVICE_PLATFORM_TYPE=$platform
    exec "$program"
  ) >"$dir/out.txt" 2>&1 &
  local pid=$! marked= started=$SECONDS
  # Limits that only tell a hang: a state is reached in seconds, and an end
  # takes less than one.
  while running "$pid"; do
    if [ -z "$marked" ] && [ -s "$dir/mark.png" ]; then
      marked=$SECONDS
      [ -z "$signal" ] || kill "-$signal" "$pid" 2>/dev/null || true
    fi
    if [ -z "$marked" ] && [ $((SECONDS - started)) -gt 240 ]; then
      kill -9 "$pid" 2>/dev/null || true
      echo "FAIL $name: the state was not reached in $((SECONDS - started)) s"
      return
    fi
    if [ -n "$marked" ] && [ $((SECONDS - marked)) -gt 120 ]; then
      kill -9 "$pid" 2>/dev/null || true
      echo "FAIL $name: still running $((SECONDS - marked)) s after the end was asked"
      return
    fi
    nap 0.1
  done
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || { echo "FAIL $name: ended with status $status: $(tail -3 "$dir/out.txt")"; return; }
  # The close and Exit end the run right after the mark.
  [ -n "$marked" ] || [ -n "$signal" ] || [ ! -s "$dir/mark.png" ] || marked=$SECONDS
  [ -n "$marked" ] || { echo "FAIL $name: ended before the state was reached: $(tail -3 "$dir/out.txt")"; return; }
  if has_line '^script: |Snag|Sanitizer|runtime error' "$dir/out.txt"; then
    echo "FAIL $name: $(grep -E '^script: |Snag|Sanitizer|runtime error' "$dir/out.txt" | head -2)"
    return
  fi
  has_line 'Volume=' "$settings_dir/Settings.xml" || { echo "FAIL $name: Settings.xml was not written"; return; }
  has_line 'ScreenOff="1"' "$settings_dir/Settings.xml" || { echo "FAIL $name: Settings.xml lost its setting"; return; }
  [ "$state" = warning ] || has_line 'Format="2"' "$settings_dir/Settings.xml" || { echo "FAIL $name: Settings.xml lacks the changed format"; return; }
  # The recordings to read whole, read once every way has ended (below).
  local file
  for file in "$recordings"/*; do
    # A recording ended before any sound reached its file is kept empty.
    if [ ! -s "$file" ] && { [ "$state" = recording ] || [ "$state" = paused ]; }; then continue; fi
    echo "$file"
  done >"$dir/to_read.txt"
  local expect=memo001.wav
  case $state in
    rename_good) expect=fresh.wav ;;
    question) expect= ;;
  esac
  if [ -n "$expect" ] && [ ! -s "$recordings/$expect" ]; then
    echo "FAIL $name: no $expect: $(ls "$recordings" | xargs)"
    return
  fi
  echo "ok $name"
}

# not_whole FILE...: the files ffmpeg does not read to their end without an
# error, each with its error. A file that holds the very bytes of one of the
# sounds the devices started with (made whole by ffmpeg at build time) is
# whole: one md5sum tells those (an ffmpeg start costs some twenty times
# more). One ffmpeg reads all the others (its start costs more than the
# reading); only when it finds an error does each file get one of its own,
# to name it.
not_whole() {
  local inputs=() outputs=() file n=0 line known=" "
  local -A sums=()
  [ $# -gt 0 ] || return 0
  # "SUM  NAME", each ended by a NUL and its name as it is; a file md5sum
  # cannot read has none, and goes to ffmpeg.
  while IFS= read -r -d '' line; do
    sums[${line#*  }]=${line%%  *}
  done < <(md5sum -z "$devices/sounds/memo001.wav" "$devices/sounds/taken.wav" "$@" 2>/dev/null)
  known+="${sums[$devices/sounds/memo001.wav]:-} ${sums[$devices/sounds/taken.wav]:-} "
  for file in "$@"; do
    [ -z "${sums[$file]:-}" ] || [[ $known != *" ${sums[$file]} "* ]] || continue
    inputs+=(-i "$file")
    outputs+=(-map "$n:a" -f null -)
    n=$((n + 1))
  done
  [ "$n" -gt 0 ] || return 0
  if ffmpeg -v error -xerror "${inputs[@]}" "${outputs[@]}" >/dev/null 2>"$work/decode.txt" &&
    [ ! -s "$work/decode.txt" ]; then
    return 0
  fi
  for ((n = 1; n < ${#inputs[@]}; n += 2)); do
    file=${inputs[$n]}
    if ! ffmpeg -v error -xerror -i "$file" -f null - >/dev/null 2>"$work/decode.txt" || [ -s "$work/decode.txt" ]; then
      echo "$file|$(head -2 "$work/decode.txt" | tr '\n' ' ')"
    fi
  done
}

# Each way at once, each on a device of its own.
ways="close TERM HUP INT"
exit_lines "$wanted"
[ -z "$exits" ] || ways="$ways exit"
for way in $ways; do
  run_case "$wanted" "$lines" "$way" >"$work/result-$way.txt" &
done
wait
# Every recording the ways left is whole.
to_read=()
for way in $ways; do
  ! has_line '^ok' "$work/result-$way.txt" || mapfile -t -O "${#to_read[@]}" to_read <"$work/$way/to_read.txt"
done
not_whole "${to_read[@]}" >"$work/not_whole.txt"
while IFS='|' read -r file error; do
  [ -n "$file" ] || continue
  way=${file#"$work/"}
  way=${way%%/*}
  echo "FAIL $wanted-$way: ${file##*/} is not whole: $error" >"$work/result-$way.txt"
done <"$work/not_whole.txt"
failed=0
for way in $ways; do
  # The whole result, lines and all.
  result=
  IFS= read -r -d '' result <"$work/result-$way.txt" || true
  result=${result%$'\n'}
  case $result in
    ok*)
      # What the close left is what every way leaves; what a recording
      # holds depends on when the end came.
      closed="$work/close/device" ended="$work/$way/device"
      if [ "$way" != close ] && [ "$wanted" != recording ] && [ "$wanted" != paused ] &&
        has_line '^ok' "$work/result-close.txt"; then
        if ! same_file "$closed/Program Files/Vocamo/Settings.xml" "$ended/Program Files/Vocamo/Settings.xml"; then
          result="FAIL $wanted-$way: Settings.xml differs from the close's: $(diff "$closed/Program Files/Vocamo/Settings.xml" \
            "$ended/Program Files/Vocamo/Settings.xml" | grep '^[<>]' | tr '\n' ' ')"
        else
          # The names each left, a slash after each (none holds one).
          closed_names=("$closed/My Documents/My Vocamo"/*) ended_names=("$ended/My Documents/My Vocamo"/*)
          printf -v closed_list '%s/' "${closed_names[@]##*/}"
          printf -v ended_list '%s/' "${ended_names[@]##*/}"
          [ "$closed_list" = "$ended_list" ] ||
            result="FAIL $wanted-$way: other recordings than the close left"
        fi
      fi
      ;;
  esac
  echo "$result"
  case $result in ok*) ;; *) failed=$((failed + 1)) ;; esac
done
[ "$failed" = 0 ] || {
  echo "$failed of the ways of ending $wanted failed"
  exit 1
}
echo "every way of ending $wanted ended the recorder well"
