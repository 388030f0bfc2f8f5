# Steps test scripts take many times a second, done by bash itself, for
# the scripts to source (bash). Starting a process (a fork and an exec)
# costs more processor time than a step of the program under test, and on
# a busy machine polling with `sleep` or `grep` comes to more than the
# program itself takes.
#   nap SECONDS        waits (fractions too): a read with a time limit on a
#                      pipe nobody writes to, opened on first use and
#                      already unlinked (nothing is left behind)
#   has_line PATTERN FILE
#                      a line of FILE matches PATTERN (a bash regex); false
#                      when FILE cannot be read
#   now_ms NAME        sets NAME to the host's clock, in ms
#   running PID        the process is there and has not ended

nap() {
  if [ -z "${nap_fd:-}" ]; then
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    exec {nap_fd}<>"$fifo"
    rm -f "$fifo"
  fi
  read -r -t "$1" -u "$nap_fd" _ || true
}

has_line() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ $1 ]] && return 0
  done 2>/dev/null <"$2"
  return 1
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
