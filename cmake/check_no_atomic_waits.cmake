# Fails when a Windows program of the build holds the C++ runtime's atomic-wait machinery (its waiter pool): in the
# mingw-w64 GCC 12 runtime a wake-up through it can be lost, so a Cancel, a join or a window's close would never
# end. std::jthread, std::stop_callback, condition_variable_any's stop-token waits, latches, barriers, semaphores and
# atomic waits bring it in; the program's own stops and waits (core/stop.h) replace them.
# cmake -DBUILD=<build tree> -P check_no_atomic_waits.cmake
#
# The symbol names are looked for in the programs' symbol tables as bytes: `nm -C` shows the same names but takes
# minutes over every program of the build. A program without a symbol table (no mainCRTStartup, which every mingw
# program has) is a stripped copy, and its unstripped original is the one checked.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${BUILD}/*.exe")
list(FILTER programs EXCLUDE REGEX "/(qt-windows|wineprefix[^/]*)/")
if(NOT programs)
  message(FATAL_ERROR "no Windows program under ${BUILD}")
endif()
# files_holding(<variable> <bytes> <file>...): the files that hold those bytes.
function(files_holding variable bytes)
  execute_process(COMMAND grep -l -F ${bytes} ${ARGN} OUTPUT_VARIABLE found)
  string(REPLACE "\n" ";" found "${found}")
  list(REMOVE_ITEM found "")
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

files_holding(with_symbols mainCRTStartup ${programs})
if(NOT with_symbols)
  message(FATAL_ERROR "no Windows program with symbols under ${BUILD} to check")
endif()
files_holding(holding __waiter_pool_base ${with_symbols})
if(holding)
  list(TRANSFORM holding REPLACE "^${BUILD}/" "")
  list(JOIN holding ", " names)
  message(FATAL_ERROR "${names}: the C++ runtime's atomic waits (__waiter_pool_base) can lose wake-ups on Windows and hang; wait on a mutex and std::condition_variable (core/stop.h)")
endif()
list(LENGTH with_symbols checked)
message(STATUS "${checked} Windows programs hold no atomic-wait machinery")
