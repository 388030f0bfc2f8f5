#!/usr/bin/env bash
# The recorder headless with memo001 to memo999 taken, each by an empty
# file: Record says no name is left and Play of an empty file says it is
# empty, each on the recorder's message form; nothing is recorded.
set -eu
program=$1
script=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../../testing/run_headless.sh"
. "$(dirname "${BASH_SOURCE[0]}")/message_form.sh"
headless_scratch

folder="$work/device/My Documents/My Vocamo"
mkdir -p "$folder"
for n in $(seq -w 1 999); do : >"$folder/memo$n.mp3"; done
headless_run "$program" "$script" "^script: |missing data|Snag" DEVICE_MIC=tone
headless_shots "$script" '[a-z_0-9]+\.png'
# A message form over the list says why nothing happens; it goes once closed.
message_shown noname "no message form told why nothing happens"
message_gone closed
message_shown empty "no message form told why nothing happens"
files=$(find "$work/device" -iname 'memo*' | wc -l)
[ "$files" -eq 999 ] || { echo "$files recordings where there were 999"; exit 1; }
[ -z "$(find "$folder" -type f -size +0 | head -1)" ] || { echo "something was recorded"; exit 1; }
echo "no name left: told so, nothing recorded; an empty file: told so"
