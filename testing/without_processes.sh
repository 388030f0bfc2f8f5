# Steps test scripts take many times a second, done by bash itself, for
# the scripts to source (bash). Starting a process (a fork and an exec)
# costs more processor time than a step of the program under test, and on
# a busy machine polling with `sleep` or `grep` comes to more than the
# program itself takes.
#   scratch_folder     sets $work to a new folder of TMPDIR, named (by
#                      bash) before it is made: a trap that removes $work,
#                      set before, also removes one the script was stopped
#                      making
#   nap SECONDS        waits (fractions too): a read with a time limit on a
#                      pipe nobody writes to, made on first use without a
#                      process or a file (a pipe-backed here-string opened
#                      again for reading and writing), or, where bash backs
#                      it with a file, a named pipe already unlinked
#                      (nothing is left behind)
#   end_on_signal CODE what a script's trap of an end signal (TERM, INT,
#                      HUP) runs: the script exits with CODE (its exit trap
#                      then ends what it started) at once, or as the nap
#                      the signal came in ends. An exit trap run from within
#                      a timed read, as bash 5.2 runs it there, now and then
#                      crashes the shell as it starts a process, so nothing
#                      was ended and an X server of the script's own was
#                      left running.
#   has_line PATTERN FILE
#                      a line of FILE matches PATTERN (a bash regex); false
#                      when FILE cannot be read
#   same_file A B      A and B are files holding the same bytes: compared
#                      by bash, or by cmp when one holds a NUL byte (which a
#                      bash string cannot)
#   now_ms NAME        sets NAME to the host's clock, in ms
#   running PID        the process is there and has not ended
#   start_ticks PID NAME
#                      sets NAME to when the process started (nothing when
#                      it is gone): tells it from a later one given its number
#   threads_of PID     a line for each thread of the process: its number,
#                      name, state, the kernel function it waits in and its
#                      system call's number; says where a program that does
#                      not end is held

scratch_folder() {
  local parent=${TMPDIR:-/tmp}
  [ -d "$parent" ] || {
    echo "no folder $parent for the scratch folder"
    exit 1
  }
  until
    printf -v work '%s/tmp.%08x%04x' "${parent%/}" "$SRANDOM" $((SRANDOM % 65536))
    mkdir -m 700 "$work" 2>/dev/null
  do :; done
}

nap() {
  # An end signal from here on ends the script as the nap ends: also once
  # the pipe is made and gone.
  napping=1
  [ -n "${nap_fd:-}" ] || nap_pipe
  read -r -t "$1" -u "$nap_fd" _ || true
  napping=
  if [ -n "${nap_ended_by:-}" ]; then
    local code=$nap_ended_by
    nap_ended_by=
    exit "$code"
  fi
}

# nap_pipe: opens $nap_fd, a pipe of the shell's own with a writer (itself)
# and nothing in it. Bash gives a short here-string a pipe of its own;
# opened again for reading and writing it never ends.
nap_pipe() {
  local here fifo
  exec {here}<<<''
  if [ -p "/dev/fd/$here" ]; then
    exec {nap_fd}<>"/dev/fd/$here"
    exec {here}<&-
    # The here-string's own line.
    read -r -t 1 -u "$nap_fd" _ || true
    return 0
  fi
  exec {here}<&-
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec {nap_fd}<>"$fifo"
  rm -f "$fifo"
}

end_on_signal() {
  if [ -n "${napping:-}" ]; then
    nap_ended_by=$1
  else
    exit "$1"
  fi
}

has_line() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ $1 ]] && return 0
  done 2>/dev/null <"$2"
  return 1
}

same_file() {
  local a= b=
  [ -f "$1" ] && [ -r "$1" ] && [ -f "$2" ] && [ -r "$2" ] || return 1
  # A read to a NUL byte (-d '') succeeds only where it found one.
  if IFS= read -r -d '' a <"$1" || IFS= read -r -d '' b <"$2"; then
    cmp -s "$1" "$2"
    return
  fi
  [ "$a" = "$b" ]
}

now_ms() {
  local us=${EPOCHREALTIME/[.,]/}
  printf -v "$1" %s $((us / 1000))
}

# A process that ended stays in the process table (a zombie) until its
# parent takes its status, and `kill -0` finds it until then. Bash, the
# parent of what a script starts, was seen to leave it there for minutes on
# a busy machine while it looped on its own builtins: here a zombie has
# ended.
running() {
  local stat
  [[ $1 =~ ^[0-9]+$ ]] || return 1
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  case ${stat%% *} in Z | X) return 1 ;; esac
}

# start_ticks PID VARIABLE: sets VARIABLE to when the process PID started
# (clock ticks since the machine's start), or to nothing when there is no
# such process. A process's number is given again once its parent has
# taken its status, and on a machine that starts thousands of processes a
# minute that comes soon: the start tells the process it was from a later
# one under the same number.
start_ticks() {
  local stat fields
  printf -v "$2" %s ""
  [[ $1 =~ ^[0-9]+$ ]] || return 1
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a fields <<<"${stat##*) }"
  printf -v "$2" %s "${fields[19]}"
}

threads_of() {
  local task stat name state wchan call
  for task in /proc/"$1"/task/*; do
    { read -r stat <"$task/stat"; } 2>/dev/null || continue
    name=${stat#*(} state=${stat##*) }
    name=${name%)*} state=${state%% *}
    wchan="" call=""
    # wchan ends without a newline.
    { read -r wchan <"$task/wchan"; } 2>/dev/null || true
    { read -r call _ <"$task/syscall"; } 2>/dev/null || true
    echo "  thread ${task##*/} ($name) state $state waiting in ${wchan:-?} system call ${call:-?}"
  done
}
