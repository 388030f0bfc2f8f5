# nap SECONDS (fractions too): waits without starting a process, for the
# test scripts to source (bash). Polling loops wait many times a second; a
# `sleep` each time costs a fork and an exec, which on a busy machine comes
# to more processor time than the program under test takes. The wait is a
# read with a time limit on a pipe nobody writes to, opened on first use
# and already unlinked (nothing is left behind).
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
