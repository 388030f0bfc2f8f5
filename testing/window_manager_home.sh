#!/usr/bin/env bash
# The tests' window manager, as the test scripts start it (test_steps.sh)
# and as a test program's launcher does (on_a_window_manager.sh), keeps out
# of the home folder of the person running the tests: it writes nothing
# there (its log went to ~/.cache/openbox) and reads none of their window
# manager's settings (a broken or unusual one there would change what the
# tests see).
set -eu
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
. "$here/test_steps.sh"
steps_scratch

# The person's home: their window manager's settings, and nothing else.
person=$work/person
mkdir -p "$person/.config/openbox"
echo '<openbox_config><unfinished' >"$person/.config/openbox/rc.xml"
export HOME=$person
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

x_server "$work" 320x240x24
DISPLAY=$display window_manager
! has_line 'rc\.xml|unfinished' "$work/wm.txt" || fail "the scripts' window manager read the person's settings:
$(cat "$work/wm.txt")"
kill "$wm"
wait "$wm" 2>/dev/null || true

"$here/../platform/tests/on_a_window_manager.sh" 320x240 0 true || fail "the launcher's window manager did not run the command"

left=()
while IFS= read -r -d '' path; do
  case ${path#"$person"} in "" | /.config | /.config/openbox | /.config/openbox/rc.xml) ;; *) left+=("${path#"$person"/}") ;; esac
done < <(find "$person" -print0)
[ ${#left[@]} = 0 ] || fail "the window manager left in the person's home: ${left[*]}"
echo "PASS"
