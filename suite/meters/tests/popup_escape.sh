#!/usr/bin/env bash
# Runs the home screen on popup_escape.script and compares its screenshots:
# after Escape closed a popup the dialog shows as it did before the popup
# opened (one Escape did not close the dialog with its popup).
#   popup_escape.sh HOME SCRIPT
set -eu
program=$(realpath "$1")
script=$(realpath "$2")
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
headless_scratch
headless_run "$program" "$script" "^script: |could not write" DEVICE_CLOCK=virtual
headless_shots "$script" '[a-z0-9_]*\.png'
same() { cmp -s "$1.png" "$2.png"; }
for dialog in drainlog options; do
  same home "${dialog}_open" && { echo "$dialog did not open"; exit 1; }
  same "${dialog}_open" "${dialog}_popup" && { echo "$dialog: the popup did not open"; exit 1; }
  same "${dialog}_open" "${dialog}_after" || { echo "$dialog: Escape with the popup open left another screen"; exit 1; }
done
same options_open home_after && { echo "Back without a popup did not close the settings"; exit 1; }
echo "Escape closed each popup and left its dialog open"
