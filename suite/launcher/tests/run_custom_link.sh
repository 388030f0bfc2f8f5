#!/usr/bin/env bash
# A script chooses "* Custom Program Link *" in the icons dialog the setup
# program opens in the home screen: the choice opens the custom link dialog,
# and the script goes on in it (a choice that opens a dialog used to hold the
# script until that dialog ended, so nothing after it ran). The path typed
# into the link dialog is the slot's once both dialogs are left with Done,
# and the home screen's run ends with its script.
#   run_custom_link.sh HOME QUORVIST
set -u
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../../../testing/run_headless.sh"
. "$here/home_with_setup.sh"
headless_scratch

cat >"$work/link.script" <<EOF
front Dialog
select 1000 * Custom Program Link *
settle
screenshot $work/link.png
type 1025 \\Program Files\\Tool\\tool.exe
softkey left
settle
softkey left
settle
quit
EOF
home_with_setup "$1" "$2" 3 link
if [ "$status" != 0 ] || grep -q '^script: ' "$work/link.err"; then
  echo "the home screen ended with status $status"
  cat "$work/link.err"
  exit 1
fi
[ -s "$work/link.png" ] || {
  echo "no screenshot of the link dialog"
  exit 1
}
grep -qF '"F0" = sz "\Program Files\Tool\tool.exe"' "$work/device/.runtime/registry.dat" || {
  echo "the slot does not hold the path typed into the link dialog:"
  grep -E '"(F|N)0"' "$work/device/.runtime/registry.dat"
  exit 1
}
echo "the script went on in the link dialog and the slot holds its path"
