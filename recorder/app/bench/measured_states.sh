# The two states in which the recorder's use of the machine is measured,
# headless on the real clock, for the scripts that measure it to source
# (bash, with set -eu):
#   states_scratch PROGRAM     $program; a scratch folder, $work, made the
#                              current folder and removed on exit (the
#                              program, $pid, killed if it still runs); a
#                              minute of tone for the microphone
#   states_idle SETTLED MEASURE...
#                              the idle main form: once started up and the
#                              command SETTLED succeeds (it may take up to
#                              30 tries), sets $idle to what the command
#                              MEASURE... prints, or to nothing when it never
#                              settled
#   states_recording MEASURE...
#                              a recording at 44.1 kHz mono MP3 (the default
#                              format) with the form showing, started with
#                              the left soft key (taken whenever the form is
#                              ready): once its file has a second of sound,
#                              sets $recording to what MEASURE... prints,
#                              then ends the program as the desktop does
#                              (SIGTERM); fails the script, with a message,
#                              when no recording started, it stopped while
#                              measured or the program did not end well
# What the program writes goes to $work/errors.txt; $pid is its process
# while it runs, for the measuring commands.

states_scratch() {
  program=$(realpath "$1")
  work=$(mktemp -d)
  pid=
  trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  # A measuring command that finds the program gone ends the script so.
  trap 'exit 1' TERM
  cd "$work"
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -ac 1 -ar 44100 "$work/mic.wav"
}

states_start() { # SCRIPT DEVICE
  (
    export DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$2" DEVICE_SCRIPT="$1" DEVICE_MIC="$work/mic.wav"
    exec "$program"
  ) 2>"$work/errors.txt" &
  pid=$!
}

states_idle() {
  local settled=$1
  shift
  printf 'wait end\n' >"$work/idle.script"
  states_start "$work/idle.script" "$work/idle"
  idle=
  for _ in $(seq 1 30); do
    if "$settled"; then
      idle=$("$@")
      break
    fi
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

states_recording() {
  local file before
  # However long a loaded machine takes to start it, the recording runs
  # until it has been measured.
  printf 'wait 500\nsoftkey left\nwait end\n' >"$work/record.script"
  states_start "$work/record.script" "$work/record"
  file=
  for _ in $(seq 1 600); do
    file=$(find "$work/record" -iname 'memo001.mp3' -size +8k 2>/dev/null | head -1)
    [ -n "$file" ] && break
    sleep 0.05
  done
  [ -n "$file" ] || {
    cat "$work/errors.txt"
    echo "no recording started"
    exit 1
  }
  before=$(stat -c %s "$file")
  recording=$("$@")
  [ "$(stat -c %s "$file")" -gt "$before" ] || {
    echo "the recording stopped while it was measured"
    exit 1
  }
  kill -TERM "$pid"
  wait "$pid" || {
    cat "$work/errors.txt"
    exit 1
  }
  pid=
}
