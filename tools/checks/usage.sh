#!/usr/bin/env bash
# Every program and tool in a folder (the build's bin/) answers --help with
# its usage on standard output and exit status 0, and a bad argument with its
# usage on standard error and exit status 2, writing nothing to the other
# stream either way and no file into the folder it runs in. The executables
# are found by listing the folder; shared libraries (the plug-ins) are left
# out. Only the programs checked and one readelf start processes: a small
# tool's start costs more than a program's answer.
#   usage.sh FOLDER
set -u
folder=$(realpath "${1:?usage: usage.sh FOLDER}")
. "${BASH_SOURCE[0]%/*}/../../testing/run_headless.sh"
headless_scratch
mkdir "$work/run"
cd "$work/run"
shopt -s nullglob dotglob
status=0
fail() {
  echo "$1: $2"
  status=1
}
# says_usage FILE: FILE holds "usage", in any case.
says_usage() {
  local text=
  IFS= read -r -d '' text <"$1"
  [[ ${text,,} == *usage* ]]
}
# The first 200 bytes of FILE, for a message.
start_of() {
  local text=
  IFS= read -r -d '' -N 200 text <"$1"
  printf %s "$text"
}

# A program has an interpreter; a shared library has none. The ELF files'
# headers come from one readelf run, which names each file before its
# headers when given more than one.
candidates=() elves=()
for tool in "$folder"/*; do
  [ -f "$tool" ] && [ -x "$tool" ] || continue
  candidates+=("$tool")
  magic=
  IFS= read -r -N 4 magic <"$tool"
  [ "$magic" != $'\x7fELF' ] || elves+=("$tool")
done
command -v readelf >/dev/null || {
  echo "readelf (binutils) is not installed: programs cannot be told from libraries"
  exit 1
}
declare -A library=()
for tool in "${elves[@]}"; do library[$tool]=1; done
if [ ${#elves[@]} -gt 0 ]; then
  file=${elves[0]}
  while IFS= read -r line; do
    case $line in
      "File: "*) file=${line#File: } ;;
      *"[Requesting program interpreter:"*) unset "library[$file]" ;;
    esac
  done < <(readelf -lW "${elves[@]}" 2>/dev/null)
fi

checked=()
for tool in "${candidates[@]}"; do
  [ -z "${library[$tool]:-}" ] || continue
  name=${tool##*/}
  checked+=("$name")
  DEVICE_BACKEND=headless DEVICE_ROOT="$work/device" "$tool" --help >../out.txt 2>../err.txt
  code=$?
  [ $code = 0 ] || fail "$name --help" "exit status $code, not 0"
  says_usage ../out.txt || fail "$name --help" "no usage on standard output"
  [ ! -s ../err.txt ] || fail "$name --help" "wrote to standard error: $(start_of ../err.txt)"

  DEVICE_BACKEND=headless DEVICE_ROOT="$work/device" "$tool" --no-such-option >../out.txt 2>../err.txt
  code=$?
  [ $code = 2 ] || fail "$name --no-such-option" "exit status $code, not 2"
  says_usage ../err.txt || fail "$name --no-such-option" "no usage on standard error"
  [ ! -s ../out.txt ] || fail "$name --no-such-option" "wrote to standard output: $(start_of ../out.txt)"

  left=(*)
  if [ ${#left[@]} -gt 0 ]; then
    fail "$name" "left files where it ran: ${left[*]}"
    rm -rf "${left[@]}"
  fi
done
[ ${#checked[@]} -gt 0 ] || fail "$folder" "no programs found"
[ $status = 0 ] && echo "usage checked: ${checked[*]}"
exit $status
