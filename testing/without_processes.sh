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
