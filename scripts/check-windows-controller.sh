#!/usr/bin/env bash
# Syntax-only compile of the controller and the window (every C++ source of gui/src and gui/ui but their tests)
# for Windows: mingw-w64 with the include paths and defines of the real build, against this machine's Qt 6 headers
# standing in for Qt for Windows, which no package source here has. Nothing is built or linked; any error (and,
# with QV_WARNINGS_AS_ERRORS=ON, any warning) fails the check.
# Usage: check-windows-controller.sh <Windows build tree> (configured: it holds the generated build_config.h).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: $0 <Windows build tree>}"
jobs="${QV_JOBS:-$(nproc)}"
cxx=x86_64-w64-mingw32-g++-posix
qt=/usr/include/x86_64-linux-gnu/qt6
mkspecs=/usr/lib/x86_64-linux-gnu/qt6/mkspecs

"$root/scripts/deps.sh" g++-mingw-w64-x86-64-posix qt6-base-dev qt6-declarative-dev

if [[ ! -f "$build/gui/platform/include/platform/build_config.h" ]]; then
  echo "check-windows-controller: $build is not a configured build tree" >&2
  exit 1
fi

flags=(-std=c++23 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
[[ "${QV_WARNINGS_AS_ERRORS:-OFF}" == ON ]] && flags+=(-Werror)
# What qv_platform and Qt's CMake package define for a mingw build, and the Qt modules qv_app and qv_ui link.
flags+=(-DNDEBUG -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE -DWIN32 -DMINGW_HAS_SECURE_API=1 -DQT_NO_DEBUG)
for module in CORE GUI NETWORK OPENGL QML QMLINTEGRATION QMLMODELS QUICK QUICKCONTROLS2 WIDGETS; do
  flags+=("-DQT_${module}_LIB")
done
flags+=(-I"$root/gui" -I"$root/gui/ui/layout" -I"$root/core/include" -I"$build/gui/platform/include")
flags+=(-isystem "$qt" -isystem "$mkspecs/win32-g++")
for module in Core Gui Network OpenGL Qml QmlIntegration QmlModels Quick QuickControls2 Widgets; do
  flags+=(-isystem "$qt/Qt$module")
done

mapfile -t sources < <(cd "$root" &&
  find gui/src gui/ui \( -name tests -o -name '*_tests' \) -prune -o -name '*.cpp' -print | sort)
if ((${#sources[@]} == 0)); then
  echo "check-windows-controller: no sources found" >&2
  exit 1
fi

failed=0
cd "$root"
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" "$cxx" "${flags[@]}" || failed=1
if ((failed)); then
  echo "check-windows-controller: the controller does not compile for Windows (errors above)" >&2
  exit 1
fi
echo "check-windows-controller: ${#sources[@]} sources of gui/src and gui/ui compile for Windows"
