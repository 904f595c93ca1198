# Cross-build for 64-bit Windows with Debian's mingw-w64 GCC, posix thread model
# (the win32 model has no std::thread or std::mutex). Executables are linked
# statically so they run under Wine or on Windows without the toolchain's DLLs.
#
# The window needs a static Qt for Windows built with this same compiler: set
# QV_QT_WINDOWS_PREFIX to its install prefix and QT_HOST_PATH to a Qt of the same
# version that runs here (moc, rcc, qmlcachegen ...). scripts/build-windows.sh finds
# both in an unpacked toolkit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_PREFIX})
if(QV_QT_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QV_QT_WINDOWS_PREFIX})
  # A static Qt must pull its plugins (the windows platform, the QML modules) into each executable; Debian's
  # Qt patches make that opt-in.
  set(QT_SKIP_AUTO_PLUGIN_INCLUSION OFF CACHE BOOL "")
  set(QT_SKIP_AUTO_QML_PLUGIN_INCLUSION OFF CACHE BOOL "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
