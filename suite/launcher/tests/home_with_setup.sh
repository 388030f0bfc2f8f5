# The home screen with a dialog of the launcher opened in it by the setup
# program, for the test scripts to source (bash) after headless_scratch
# (run_headless.sh, whose nap and now_ms it uses):
#   home_with_setup HOME QUORVIST ITEM NAME [SIGNAL]
#     runs HOME headless on the real clock on the device $work/device from
#     the script $work/NAME.script (what it writes going to $work/NAME.err);
#     once the home screen has settled with its plug-ins, QUORVIST runs its
#     item ITEM (the key ITEM in its list) and waits. With SIGNAL, the home
#     screen is sent it once its script has written $work/NAME.mark.png. Sets
#     $status to the home screen's exit status, and $took to the ms from
#     the mark (else from the start) to its end; the setup program is then
#     ended. Fails (exit 1) when the home screen still runs after five
#     minutes (a hang: it takes seconds, a minute under the sanitizers on a
#     busy machine). Every program it started is ended when the sourcing
#     script exits, however it exits.

home_with_setup() {
  local home=$1 setup=$2 item=$3 name=$4 signal=${5:-}
  # The home screen's script begins by waiting for its window and plug-ins.
  {
    printf 'front HomeDesktop\nsettle\nscreenshot %s\n' "$work/$name.ready.png"
    cat "$work/$name.script"
  } >"$work/$name.full.script"
  printf 'front QVXOPTIONS\nkey %s\nwait 600000\n' "$item" >"$work/$name.setup.script"
  trap 'for p in ${started_pids:-}; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
  env DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/$name.full.script" \
    "$home" 2>"$work/$name.err" &
  local home_pid=$! setup_pid
  started_pids="$home_pid"
  local started=$SECONDS
  until [ -s "$work/$name.ready.png" ] || ! running "$home_pid" || [ $((SECONDS - started)) -gt 300 ]; do
    nap 0.02
  done
  env DEVICE_BACKEND=headless DEVICE_CLOCK=real DEVICE_ROOT="$work/device" DEVICE_SCRIPT="$work/$name.setup.script" \
    "$setup" 2>"$work/$name.setup.err" &
  setup_pid=$!
  started_pids="$home_pid $setup_pid"
  local from now marked=""
  now_ms from
  status=""
  started=$SECONDS
  while [ $((SECONDS - started)) -lt 300 ]; do
    if ! running "$home_pid"; then
      now_ms now
      took=$((now - from))
      status=0
      wait "$home_pid" || status=$?
      # Its number is free again from here: the exit's kill leaves it alone.
      started_pids=$setup_pid
      break
    fi
    if [ -n "$signal" ] && [ -z "$marked" ] && [ -s "$work/$name.mark.png" ]; then
      marked=1
      now_ms from
      kill "-$signal" "$home_pid"
    fi
    nap 0.01
  done
  kill -TERM "$setup_pid" 2>/dev/null
  wait "$setup_pid" 2>/dev/null
  if [ -z "$status" ]; then
    echo "$name: the home screen still ran after five minutes"
    cat "$work/$name.err" "$work/$name.setup.err"
    exit 1
  fi
  started_pids=""
}
