# Checks that a Windows program imports only libraries every Windows has: no C++ or thread runtime of the toolchain,
# no Qt, nothing that would have to be shipped beside it.
# cmake -DOBJDUMP=<mingw objdump> -DPROGRAM=<program.exe> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${status}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${PROGRAM} imports nothing: not a Windows program?")
endif()
# Windows' own libraries, and its API sets (api-ms-win-*).
set(system advapi32 authz comctl32 comdlg32 d3d11 d3d12 d3d9 dwmapi dwrite dxgi gdi32 imm32 kernel32 msvcrt netapi32
    ole32 oleaut32 setupapi shcore shell32 shlwapi user32 userenv uxtheme version winhttp winmm ws2_32 wtsapi32 crypt32)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: ([^ ]+).*" "\\1" dll "${line}")
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(NOT name IN_LIST system AND NOT name MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which Windows does not have")
  endif()
endforeach()
