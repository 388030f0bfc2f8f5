#!/usr/bin/env bash
# What the close cannot keep, every way the recorder is ended. Each file the
# close writes, each made unwritable in each way that applies to it, each
# ended by a person (Menu > Exit), an end signal or a script's quit:
#   settings   Settings.xml, saved at the close (the recorder idle);
#   rename     a recording being renamed when the close comes, its new name
#              typed (memo001.wav to fresh.wav);
#   recording  an MP3 recording, paused before any frame reached its file,
#              finished at the close on a storage card; Menu > Exit does not
#              show while it records (a person's close of the window is the
#              form test's).
# The damages: a folder in the new file's place (Settings.xml.new, or a
# folder named fresh.wav), a read-only folder (the program's folder, or the
# recordings' folder: for root a read-only mount in a namespace of its own,
# left out where the machine has none), a full device (no free byte; the
# recording's card). A recording is written where it is, so the first two
# do not reach it at the close (Record itself refuses a folder it cannot
# write), and a rename needs no free space: it is made (the settings are
# what is not kept then).
# Every run must end within LIMIT_MS of the way's moment (a screenshot marks
# it; the limit only tells an end from a hang), with status 0 and the old
# file whole byte for byte (the settings as they were, the recording under
# its old name; a recording none of whose sound could be written leaves no
# file). Where a person closed it, the failure shows on the recorder's
# message form over the main form, which still shows (screenshot pixels),
# and the program ends once it is answered; where nobody can answer, it is
# logged (the program's error output) and the program ends at once.
#   unkept_at_close.sh PROGRAM DATA_FOLDER [LIMIT_MS]
set -eu
program=$1
data=$2
limit_ms=${3:-60000}
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
# Whatever still runs below this script when the test ends, also when ctest
# stops it, is ended there (headless_end).
headless_scratch
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -f lavfi -i "sine=frequency=660:duration=2" \
  -map 0 -ac 1 -ar 44100 "$work/mic.wav" -map 1 -ac 1 -ar 8000 "$work/memo001.wav"

# A read-only folder: a read-only mount for root, who writes every folder
# the host lets it; the folder's permission for everyone else.
if [ "$(id -u)" != 0 ]; then
  read_only=chmod
elif unshare -rm --propagation private true 2>/dev/null; then
  read_only=mount
else
  read_only=
fi

# brightnesses FILE X Y [FILE X Y]...: each pixel's red + green + blue on
# its screenshot, on one line; an empty line when one cannot be read.
brightnesses() {
  local one line=
  while [ $# -ge 3 ]; do
    one=$(brightness "$1" "$2" "$3") || {
      echo
      return
    }
    line+="$one "
    shift 3
  done
  echo "$line"
}

# One case in $work/NAME: prints a line that starts with "ok", "left out"
# or "FAIL".
run_case() {
  local file=$1 damage=$2 way=$3 name="$1-$2-$3"
  local dir="$work/$name"
  local app="$dir/device/Program Files/Vocamo" recordings="$dir/device/My Documents/My Vocamo"
  local card="$dir/device/Storage Card/My Documents/My Vocamo"
  local settings=(DEVICE_MIC="$work/mic.wav" DEVICE_PROGRAM_FOLDER="$data")
  local signal= locked= lines=() said
  mkdir -p "$app" "$recordings"
  cp "$work/memo001.wav" "$recordings/"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings ScreenOff="1" Folder="0"/>\n' >"$app/Settings.xml"
  case $file in
    settings)
      lines=()
      said='The settings could not be saved'
      ;;
    rename)
      lines=('tap 60 60' 'key enter' 'wait 300' 'menu Rename' 'wait 300' 'text fresh')
      said='already|could not be renamed'
      # The rename needs no space; the settings do.
      [ "$damage" != full ] || said='The settings could not be saved'
      ;;
    recording)
      # On the card, paused before the writer's first write (it gathers
      # frames for over half a second), so the close's write is the first.
      printf '<?xml version="1.0" encoding="UTF-8"?>\n<Settings ScreenOff="1" Folder="1" Format="1"/>\n' \
        >"$app/Settings.xml"
      settings+=(DEVICE_STORAGE_CARDS="Storage Card")
      mkdir -p "$dir/device/Storage Card"
      lines=('softkey left' 'wait 300' 'softkey right' 'wait 300')
      said='could not be written to its end'
      ;;
  esac
  case $damage in
    new_folder)
      local place="$app/Settings.xml.new"
      [ "$file" = settings ] || place="$recordings/fresh.wav"
      mkdir -p "$place"
      touch "$place/inside"
      ;;
    read_only)
      locked="$app"
      [ "$file" = settings ] || locked="$recordings"
      case $read_only in
        chmod) chmod a-w "$locked" ;;
        mount) ;;
        *)
          echo "left out $name: no read-only folder can be made for root here"
          return
          ;;
      esac
      ;;
    full)
      if [ "$file" = recording ]; then
        settings+=(DEVICE_STORAGE_CARD_FREE_BYTES=0)
      else
        settings+=(DEVICE_FREE_BYTES=0)
      fi
      ;;
  esac
  cp "$app/Settings.xml" "$dir/settings.before"
  case $way in exit | quit) ;; *) signal=$way ;; esac
  {
    echo 'wait 600'
    printf '%s\n' "${lines[@]}"
    printf 'wait 300\nsettle\nscreenshot %s\n' "$dir/mark.png"
    case $way in
      exit) printf 'softkey right\nmenu Exit\nwait 300\nsettle\nscreenshot %s\nkey enter\n' "$dir/told.png" ;;
      quit) echo quit ;;
    esac
    echo 'wait 600000'
  } | grep -v '^$' >"$dir/run.script"
  (
    cd "$dir"
    export DEVICE_BACKEND=headless DEVICE_ROOT="$dir/device" DEVICE_SCRIPT="$dir/run.script"
    if [ -n "$locked" ] && [ "$read_only" = mount ]; then
      # The same process all the way: unshare and bash each go on as the
      # next program.
      exec unshare -rm --propagation private bash -c \
        'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" "$1" && shift && exec env "$@"' _ "$locked" \
        "${settings[@]}" "$program"
    fi
    exec env "${settings[@]}" "$program"
  ) >"$dir/out.txt" 2>&1 &
  local pid=$! marked= ended= started
  now_ms started
  while [ -z "$ended" ]; do
    local t
    now_ms t
    if [ -z "$marked" ] && [ -s "$dir/mark.png" ]; then
      marked=$t
      [ -z "$signal" ] || kill "-$signal" "$pid" 2>/dev/null || true
    fi
    running "$pid" || ended=$t
    if [ -z "$ended" ] && { [ $((t - started)) -gt 300000 ] || { [ -n "$marked" ] && [ $((t - marked)) -gt "$limit_ms" ]; }; }; then
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      [ -z "$locked" ] || chmod u+w "$locked"
      if [ -n "$marked" ]; then
        echo "FAIL $name: still running $((t - marked)) ms after the end was asked: $(tail -2 "$dir/out.txt")"
      else
        echo "FAIL $name: the state was not reached in $((t - started)) ms: $(tail -2 "$dir/out.txt")"
      fi
      return
    fi
    nap 0.01
  done
  local status=0
  wait "$pid" || status=$?
  [ -z "$locked" ] || chmod u+w "$locked"
  [ "$status" = 0 ] || { echo "FAIL $name: ended with status $status: $(tail -3 "$dir/out.txt")"; return; }
  [ -n "$marked" ] || { echo "FAIL $name: ended before the state was reached: $(tail -3 "$dir/out.txt")"; return; }
  local took=$((ended - marked))
  [ "$took" -le "$limit_ms" ] || { echo "FAIL $name: ended $took ms after the end was asked"; return; }
  if has_line '^script: |Snag|Sanitizer|runtime error' "$dir/out.txt"; then
    echo "FAIL $name: $(grep -E '^script: |Snag|Sanitizer|runtime error' "$dir/out.txt" | head -2)"
    return
  fi
  # The old file whole.
  case $file in
    settings)
      cmp -s "$dir/settings.before" "$app/Settings.xml" || { echo "FAIL $name: Settings.xml was changed"; return; }
      ;;
    rename)
      local kept=memo001.wav
      [ "$damage" != full ] || kept=fresh.wav
      cmp -s "$work/memo001.wav" "$recordings/$kept" ||
        { echo "FAIL $name: the recording is not whole as $kept: $(ls "$recordings" | xargs)"; return; }
      ;;
    recording)
      [ -z "$(ls -A "$card" 2>/dev/null)" ] || { echo "FAIL $name: a recording without sound was left: $(ls "$card" | xargs)"; return; }
      [ ! -e "$app/Recording.txt" ] || { echo "FAIL $name: the marker names a recording that is gone"; return; }
      ;;
  esac
  # Said to the person, over the main form, or logged.
  if [ "$way" = exit ]; then
    [ -s "$dir/told.png" ] || { echo "FAIL $name: nothing was told"; return; }
    # The message form's dark caption where the main form shows its light
    # list, and the main form's folder bar beside it.
    local caption= bar_told= bar_before=
    read -r caption bar_told bar_before < <(brightnesses "$dir/told.png" 200 100 "$dir/told.png" 100 37 "$dir/mark.png" 100 37)
    [ -n "$bar_before" ] || { echo "FAIL $name: the screenshots could not be read"; return; }
    [ "$caption" -lt 400 ] || { echo "FAIL $name: no message shows"; return; }
    [ "$bar_told" = "$bar_before" ] || { echo "FAIL $name: the main form is gone behind the message"; return; }
  else
    grep -qE "^Vocamo: .*($said)" "$dir/out.txt" || { echo "FAIL $name: nothing was logged: $(tail -2 "$dir/out.txt")"; return; }
  fi
  echo "ok $name: ended $took ms after the end was asked"
}

cases=()
for file in settings rename recording; do
  for damage in new_folder read_only full; do
    [ "$file" != recording ] || [ "$damage" = full ] || continue
    for way in exit TERM HUP INT quit; do
      # One signal a file; the other two share its path.
      case $file-$way in settings-HUP | settings-INT | rename-TERM | rename-INT | recording-TERM | recording-HUP | \
        recording-exit) continue ;; esac
      cases+=("$file|$damage|$way")
    done
  done
done

failed=0
jobs_running=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file damage way <<<"$entry"
  run_case "$file" "$damage" "$way" >"$work/result-$file-$damage-$way.txt" &
  jobs_running=$((jobs_running + 1))
  if [ "$jobs_running" -ge 3 ]; then
    wait -n || true
    jobs_running=$((jobs_running - 1))
  fi
done
wait
for entry in "${cases[@]}"; do
  IFS='|' read -r file damage way <<<"$entry"
  result=$(cat "$work/result-$file-$damage-$way.txt")
  echo "$result"
  case $result in ok* | "left out"*) ;; *) failed=$((failed + 1)) ;; esac
done
[ "$failed" = 0 ] || {
  echo "$failed of ${#cases[@]} cases failed"
  exit 1
}
echo "every file the close could not keep was said or logged, and the old one kept whole"
