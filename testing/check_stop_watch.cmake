# Checks that every test program listed in LIST (one path a line) carries
# the shared test main's stop watch (ce::test::WatchForStop, test_main.cpp):
# stopped by a signal to end or by its limit, it ends the processes below
# it, removes its temporary folders and says that it was stopped. A program
# with a main of its own, or without the shared test main, lacks it. The
# symbols come from one nm run over all files, filtered to the files' names
# and the watch's symbol.
file(STRINGS ${LIST} files)
if(NOT files)
  message(FATAL_ERROR "no test programs to check")
endif()
list(LENGTH files total)
execute_process(
  COMMAND nm --defined-only ${files}
  COMMAND grep -E "^/.*:$| _ZN2ce4test12WatchForStopEl$"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE errors)
string(REPLACE "\n" ";" lines "${out}")
set(current "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(/.*):$")
    set(current "${CMAKE_MATCH_1}")
  elseif(current AND line MATCHES "WatchForStop")
    string(MD5 key "${current}")
    set(watched_${key} TRUE)
  endif()
endforeach()

set(failures 0)
foreach(file ${files})
  string(MD5 key "${file}")
  if(NOT watched_${key})
    message(SEND_ERROR "${file}: no stop handling of the shared test main (a main of its own, or the shared "
                       "test main not linked): stopped, it would leave its children and folders behind")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0 AND errors)
  message(STATUS "nm said: ${errors}")
endif()
message(STATUS "${total} test programs checked, ${failures} without the shared stop handling")
