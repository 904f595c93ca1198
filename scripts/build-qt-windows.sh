#!/usr/bin/env bash
# Builds, from Debian's source packages, the Qt for Windows that scripts/build-windows.sh takes through QV_QT_WINDOWS:
# a static, release Qt 6.8.2 (qtbase + qtdeclarative) for x86_64-w64-mingw32 built with Debian 12's mingw-w64 GCC
# (posix threads; static libraries from another GCC would not link), a host Qt 6.8.2 whose tools (moc, rcc, uic,
# qmlcachegen, qmltyperegistrar, qmlimportscanner, qmltc, qmlaotstats, qsb) run here, and a CMake toolchain file.
#
# Usage: scripts/build-qt-windows.sh <output folder | output.tar.xz> [--jobs N]
#
# The output holds mingw-toolchain.cmake, qt-6.8.2-mingw-static/ and qt-6.8.2-host/; given a name ending in .tar.xz,
# the same is packed into that archive. Sources, build trees and stamps go to <output>.work (or $QV_QT_WORK_DIR), never
# into the output, where build-windows.sh would find a build tree's plugins. Each stage leaves a stamp there and is
# skipped while it exists, so an interrupted build resumes; a stage that runs drops the stamps of those after it.
# The whole build took under an hour with --jobs 3 on a shared 8-core machine.
# Jobs: --jobs N, else $QV_JOBS, else all cores.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() { echo "usage: $0 <output folder | output.tar.xz> [--jobs N]" >&2; exit 2; }
jobs="${QV_JOBS:-$(nproc)}"
dest=""
while (($#)); do
  case $1 in
    --jobs) (($# >= 2)) || usage; jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    -*) usage ;;
    *) [[ -z $dest ]] || usage; dest=$1; shift ;;
  esac
done
[[ -n $dest && $jobs =~ ^[1-9][0-9]*$ ]] || usage

qt_version=6.8.2
# qt6-base comes with Debian's patches (the revision is pinned, so that a rebuild builds the same Qt); of
# qt6-declarative only the original tarball is served.
base_source="qt6-base=${QV_QT_BASE_DEBIAN_VERSION:-6.8.2+dfsg-9+deb13u2}"
declarative_tarball="qt6-declarative_${qt_version}+dfsg.orig.tar.xz"
# qt6-shadertools' source is not served: Qt Quick's build only needs its qsb tool, so qsb comes from Debian 13's
# binary packages with the C/C++ runtime and Qt libraries it was built against, and runs through Debian 13's loader.
qsb_packages=(qt6-shader-baker libqt6shadertools6 libqt6core6t64 libqt6gui6 libqt6dbus6 libicu76 libc6 libstdc++6
  libgcc-s1 qt6-shadertools-dev)
# Debian 12's mingw-w64 10 headers lack the UI Automation interfaces of Qt 6.8's windows plugin (and one of them
# names a parameter `new`); 12.0.0's four headers are put beside the plugin's own sources, which come first.
uia_headers=(uiautomation.h uiautomationclient.h uiautomationcore.h uiautomationcoreapi.h)

abs() { realpath -m "$1"; }
if [[ $dest == *.tar.xz ]]; then
  archive="$(abs "$dest")"
  work="$(abs "${QV_QT_WORK_DIR:-${dest%.tar.xz}.work}")"
  out="$work/qt-windows"
else
  archive=""
  out="$(abs "$dest")"
  work="$(abs "${QV_QT_WORK_DIR:-$out.work}")"
fi
if [[ $work/ == "$out"/* ]]; then
  echo "the work folder $work must lie outside the output $out" >&2
  exit 1
fi
host="$out/qt-$qt_version-host"
target="$out/qt-$qt_version-mingw-static"
src="$work/src"
build="$work/build"
stamps="$work/stamps"
apt_dir="$work/apt"
debs="$work/debs"

"$root/scripts/deps.sh" cmake ninja-build g++ pkg-config python3 dpkg-dev xz-utils apt debian-archive-keyring \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
# What Debian 13's qsb takes from this system beside its own libraries (EGL, fontconfig, harfbuzz ...).
"$root/scripts/deps.sh" libqt6gui6 libqt6dbus6
mkdir -p "$work" "$stamps" "$build"

# ---------------------------------------------------------------------------------------------------------------
# Debian 13 through a private apt configuration: its own sources, lists and cache under the work folder, so nothing
# under /etc/apt changes. Package indexes are checked against Debian's archive keys, and apt checks every file
# fetched against the SHA-256 those signed indexes give.
debian13_apt() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$apt_dir/preferences.d"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg suite
  : >"$apt_dir/sources.list"
  for suite in "debian trixie" "debian trixie-updates" "debian-security trixie-security"; do
    printf 'deb [signed-by=%s] http://deb.debian.org/%s main\ndeb-src [signed-by=%s] http://deb.debian.org/%s main\n' \
      "$keyring" "$suite" "$keyring" "$suite" >>"$apt_dir/sources.list"
  done
  cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Etc::Preferences "$apt_dir/preferences";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "/dev/null";
Dir::Cache "$apt_dir/cache";
APT::Architectures { "amd64"; };
Acquire::Languages "none";
APT::Sandbox::User "root";
EOF
  export APT_CONFIG="$apt_dir/apt.conf"
  apt-get update -qq
}

# Fetches the named files of a source package into $src, each checked against the SHA-256 that apt's signed
# Sources index gives for it (a file already there with that digest is kept).
fetch_source() {
  local package=$1 listing want uri name size hash
  shift
  # apt lists only files not yet in the current folder: ask from an empty one.
  mkdir -p "$apt_dir/empty"
  listing="$(cd "$apt_dir/empty" && apt-get source --print-uris -qq "$package")" || {
    echo "Debian 13 serves no source package $package; served (QV_QT_BASE_DEBIAN_VERSION picks one):" >&2
    apt-cache showsrc "${package%%=*}" | grep '^Version:' >&2 || true
    exit 1
  }
  for want in "$@"; do
    read -r uri name size hash < <(grep -F " $want " <<<"$listing") || {
      echo "$package has no file $want" >&2
      exit 1
    }
    hash=${hash#SHA256:}
    if [[ ! -f $src/$name ]] || ! sha256sum -c --status <<<"$hash  $src/$name"; then
      rm -f "$src/$name"
      /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$src/$name.part" "SHA256:$hash"
      mv "$src/$name.part" "$src/$name"
    fi
    sha256sum -c --status <<<"$hash  $src/$name" || { echo "$name: SHA-256 differs from Debian's index" >&2; exit 1; }
    echo "verified $name (SHA-256 $hash, $size bytes)"
  done
}

stage_sources() {
  debian13_apt
  mkdir -p "$src"
  local base_version=${base_source#*=} base_upstream
  base_upstream=${base_version%-*}
  fetch_source "$base_source" "qt6-base_$base_version.dsc" "qt6-base_$base_upstream.orig.tar.xz" \
    "qt6-base_$base_version.debian.tar.xz"
  fetch_source qt6-declarative "$declarative_tarball"

  # Binary packages: apt-get download checks each against the signed Packages index.
  rm -rf "$debs"
  mkdir -p "$debs/root"
  (cd "$debs" && apt-get download -qq "${qsb_packages[@]}" mingw-w64-common)
  local deb version
  for deb in "$debs"/*.deb; do
    version="$(dpkg-deb -f "$deb" Version)"
    case "$(dpkg-deb -f "$deb" Package)" in
      *qt6*) [[ $version == "$qt_version"* ]] || { echo "$deb is not Qt $qt_version" >&2; exit 1; } ;;
      mingw-w64-common) [[ $version == 12.* ]] || { echo "$deb is not mingw-w64 12" >&2; exit 1; } ;;
    esac
    dpkg-deb -x "$deb" "$debs/root"
  done

  # dpkg-source checks the tarballs against the .dsc's checksums and applies Debian's patches.
  rm -rf "$src/qtbase" "$src/qtdeclarative" "$src/qtdeclarative-everywhere-src-$qt_version"
  dpkg-source -x "$src/qt6-base_$base_version.dsc" "$src/qtbase"
  tar -xJf "$src/$declarative_tarball" -C "$src"
  mv "$src/qtdeclarative-everywhere-src-$qt_version" "$src/qtdeclarative"

  local h
  for h in "${uia_headers[@]}"; do
    cp "$debs/root/usr/share/mingw-w64/include/$h" "$src/qtbase/src/plugins/platforms/windows/$h"
  done

  # qtdeclarative has no switch for QtQuick.Dialogs and the native style: leave their folders out. qmltestrunner is
  # a Windows program nothing here uses: not built when cross-compiling.
  sed -i -E 's/^( *)add_subdirectory\((quickdialogs|quicknativestyle)\)$/\1# left out of this build: \2/' \
    "$src/qtdeclarative/src/CMakeLists.txt"
  sed -i 's/^\( *\)if(TARGET Qt::QuickTest)$/\1if(TARGET Qt::QuickTest AND NOT CMAKE_CROSSCOMPILING)/' \
    "$src/qtdeclarative/tools/CMakeLists.txt"
  if grep -Eq 'add_subdirectory\((quickdialogs|quicknativestyle)\)' "$src/qtdeclarative/src/CMakeLists.txt" ||
    ! grep -q 'QuickTest AND NOT CMAKE_CROSSCOMPILING' "$src/qtdeclarative/tools/CMakeLists.txt"; then
    echo "qtdeclarative's CMakeLists no longer look as expected" >&2
    exit 1
  fi
}

# ---------------------------------------------------------------------------------------------------------------
# Both Qts: Qt's own copies of the third-party libraries (nothing found on the build machine decides what is in),
# and no OpenGL, SQL, network, D-Bus, printing or X11.
qtbase_common=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DINPUT_opengl=no -DFEATURE_vulkan=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xcb=OFF -DFEATURE_xlib=OFF -DFEATURE_xkbcommon=OFF -DFEATURE_fontconfig=OFF -DFEATURE_gtk3=OFF
  -DFEATURE_glib=OFF -DFEATURE_icu=OFF -DFEATURE_libudev=OFF -DFEATURE_libinput=OFF -DFEATURE_mtdev=OFF
  -DFEATURE_linuxfb=OFF -DFEATURE_tslib=OFF -DFEATURE_journald=OFF -DFEATURE_openssl=OFF -DFEATURE_zstd=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_system_textmarkdownreader=OFF
)
# Not used by the program: QML debugging and XmlListModel.
qtdeclarative_common=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_qml_debug=OFF -DFEATURE_qml_xmllistmodel=OFF
)

build_and_install() {
  cmake --build "$1" -j "$jobs"
  cmake --install "$1"
}

stage_host_qtbase() {
  cmake -S "$src/qtbase" -B "$build/host-qtbase" "${qtbase_common[@]}" -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_INSTALL_PREFIX="$host"
  build_and_install "$build/host-qtbase"
}

# The host needs qtdeclarative's tools only: without qsb its Qt Quick is left out, which is wanted here.
stage_host_qtdeclarative() {
  cmake -S "$src/qtdeclarative" -B "$build/host-qtdeclarative" "${qtdeclarative_common[@]}" \
    -DCMAKE_PREFIX_PATH="$host" -DCMAKE_INSTALL_PREFIX="$host" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6ShaderToolsTools=ON
  build_and_install "$build/host-qtdeclarative"
  install_qsb
}

install_qsb() {
  local runtime="$host/lib/qsb-runtime" package="$host/lib/cmake/Qt6ShaderToolsTools"
  rm -rf "$runtime" "$package"
  mkdir -p "$runtime"
  cp -a "$debs/root/usr/lib/x86_64-linux-gnu/"*.so* "$runtime/"
  cp "$debs/root/usr/lib/qt6/bin/qsb" "$runtime/qsb"
  cat >"$host/bin/qsb" <<'EOF'
#!/bin/sh
# qsb from Debian 13's packages, run through Debian 13's loader with the libraries in ../lib/qsb-runtime; the rest
# (EGL, fontconfig, harfbuzz ...) come from this Debian 12 system.
r="$(cd "$(dirname "$0")/../lib/qsb-runtime" && pwd)"
exec "$r/ld-linux-x86-64.so.2" --library-path "$r:/usr/lib/x86_64-linux-gnu:/lib/x86_64-linux-gnu" "$r/qsb" "$@"
EOF
  chmod +x "$host/bin/qsb"
  "$host/bin/qsb" --version | grep -qx "qsb $qt_version" || { echo "qsb does not run" >&2; exit 1; }

  # Debian's CMake package for qsb, moved from its lib/x86_64-linux-gnu/cmake to the host Qt's lib/cmake, where
  # qtdeclarative looks when cross-compiling: one folder less up to the prefix, and qsb in bin/.
  cp -a "$debs/root/usr/lib/x86_64-linux-gnu/cmake/Qt6ShaderToolsTools" "$package"
  sed -i 's|/\.\./\.\./\.\./\.\./"|/../../../"|' "$package/Qt6ShaderToolsToolsConfig.cmake"
  sed -i -e '0,/^get_filename_component(_IMPORT_PREFIX "${_IMPORT_PREFIX}" PATH)$/{//d}' \
    -e 's|/include/x86_64-linux-gnu/qt6"|/include"|' -e 's|"lib/x86_64-linux-gnu/qt6/sbom/|"sbom/|' \
    "$package/Qt6ShaderToolsToolsTargets.cmake"
  sed -i 's|/lib/qt6/bin/qsb"|/bin/qsb"|' "$package/Qt6ShaderToolsToolsTargets-none.cmake"
  # shellcheck disable=SC2016 # CMake's ${...}, not the shell's
  if grep -rqE 'x86_64-linux-gnu/qt6|lib/qt6/bin|(\.\./){4}' "$package" ||
    [[ $(grep -c '^get_filename_component(_IMPORT_PREFIX "${_IMPORT_PREFIX}" PATH)$' \
      "$package/Qt6ShaderToolsToolsTargets.cmake") != 3 ]]; then
    echo "Debian's Qt6ShaderToolsTools package no longer looks as expected" >&2
    exit 1
  fi
}

# Consumers' toolchain: Debian 12's mingw-w64 GCC, posix threads, and the two Qts found beside this file. Qt's own
# build uses it too, so the installed Qt toolchain chain-loads the same compiler settings.
write_toolchain() {
  cat >"$out/mingw-toolchain.cmake" <<EOF
# Windows x86-64 with Debian 12's mingw-w64 GCC 12, posix thread model. The static Qt $qt_version for it is in
# ./qt-$qt_version-mingw-static, its host tools in ./qt-$qt_version-host (both beside this file).
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
get_filename_component(_qv_qt_dir "\${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH "\${_qv_qt_dir}/qt-$qt_version-host" CACHE PATH "Host Qt $qt_version (moc, rcc, qmlcachegen ...)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "\${_qv_qt_dir}/qt-$qt_version-mingw-static")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's Qt patches make a Qt skip its plugins by default; a static Qt must link its windows platform and QML
# plugins into each program.
set(QT_SKIP_AUTO_PLUGIN_INCLUSION OFF CACHE BOOL "")
set(QT_SKIP_AUTO_QML_PLUGIN_INCLUSION OFF CACHE BOOL "")
EOF
}

stage_target_qtbase() {
  write_toolchain
  # stack_clash_protection: GCC 12 for mingw crashes on it in pcre2. stack_protector: programs would need libssp.
  # tabletevent: Debian's tarball drops wintab. Direct2D stays: Qt 6.8's DirectWrite font code needs it.
  cmake -S "$src/qtbase" -B "$build/target-qtbase" "${qtbase_common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$out/mingw-toolchain.cmake" -DQT_HOST_PATH="$host" -DCMAKE_INSTALL_PREFIX="$target" \
    -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON \
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_direct2d=ON \
    -DFEATURE_stack_clash_protection=OFF -DFEATURE_stack_protector=OFF -DFEATURE_tabletevent=OFF
  build_and_install "$build/target-qtbase"
}

# Qt Quick with the Basic Controls style only; Dialogs and the native style are left out of the sources.
stage_target_qtdeclarative() {
  local b="$build/target-qtdeclarative"
  cmake -S "$src/qtdeclarative" -B "$b" "${qtdeclarative_common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$target/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH="$host" \
    -DCMAKE_INSTALL_PREFIX="$target" \
    -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF -DFEATURE_quickcontrols2_material=OFF \
    -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_fluentwinui3=OFF \
    -DFEATURE_quickcontrols2_windows=OFF -DFEATURE_quick_particles=OFF -DFEATURE_quick_designer=OFF
  # Without qsb qtdeclarative quietly leaves Qt Quick out: stop here rather than after hours.
  grep -q "^Qt6ShaderToolsTools_DIR:PATH=$host/" "$b/CMakeCache.txt" || {
    echo "qtdeclarative did not find qsb in $host" >&2
    exit 1
  }
  build_and_install "$b"
}

# Qt names the host Qt and our toolchain file by absolute path in a few files: name them relative to each file, as
# the rest of the install does, so that the output can move and an unpacked archive never reaches back to this build.
relocate() {
  local cmake_dir="$target/lib/cmake/Qt6" f leftover
  sed -i "s|\"$out/mingw-toolchain.cmake\"|\"\${CMAKE_CURRENT_LIST_DIR}/../../../../mingw-toolchain.cmake\"|" \
    "$cmake_dir/qt.toolchain.cmake"
  sed -i "s|\"$host|\"\${CMAKE_CURRENT_LIST_DIR}/../../../../qt-$qt_version-host|" "$cmake_dir/Qt6Dependencies.cmake"
  for f in qmake qmake6 qtpaths qtpaths6; do
    sed -i "s|^$host/|\$script_dir_path/../../qt-$qt_version-host/|" "$target/bin/$f"
  done
  sed -i "s|^prefix=$host\$|prefix=\${pcfiledir}/../..|" "$host"/lib/pkgconfig/*.pc
  # Left alone: Qt's record of where it was installed, for building further Qt modules into it.
  leftover="$(grep -rIlF "$out/" "$out" | grep -v '/QtBuildInternalsExtra\.cmake$' || true)"
  [[ -z $leftover ]] || { echo "these files still name $out:"$'\n'"$leftover" >&2; exit 1; }
}

stage_layout() {
  local f missing=0
  relocate
  for f in "$out/mingw-toolchain.cmake" \
    "$target"/plugins/platforms/lib{qwindows,qoffscreen}.a \
    "$target"/lib/libQt6{Core,Gui,Widgets,Test,Qml,Quick,QuickControls2,QuickControls2Basic,QuickTemplates2}.a \
    "$target"/lib/libQt6{QuickLayouts,QuickShapes,QuickTest}.a "$target/qml/QtQuick/Controls/Basic/qmldir" \
    "$host"/libexec/{moc,rcc,uic,qmlcachegen,qmltyperegistrar,qmlimportscanner,qmlaotstats} "$host"/bin/{qmltc,qsb}; do
    [[ -e $f ]] || { echo "missing: $f" >&2; missing=1; }
  done
  ((missing == 0)) || exit 1
  if [[ -n $archive ]]; then
    mkdir -p "$(dirname "$archive")"
    XZ_OPT="-T$jobs" tar -C "$out" -cJf "$archive.part" mingw-toolchain.cmake "qt-$qt_version-mingw-static" \
      "qt-$qt_version-host"
    mv "$archive.part" "$archive"
  fi
}

# ---------------------------------------------------------------------------------------------------------------
stages=(sources host_qtbase host_qtdeclarative target_qtbase target_qtdeclarative layout)
for i in "${!stages[@]}"; do
  stage=${stages[$i]}
  if [[ -e $stamps/$stage ]]; then
    echo "== $stage: done before (stamp $stamps/$stage)"
    continue
  fi
  # Later stages built on what this one makes: they run again too.
  for later in "${stages[@]:i+1}"; do rm -f "$stamps/$later"; done
  echo "== $stage"
  start=$SECONDS
  "stage_$stage"
  date -u +%FT%TZ >"$stamps/$stage"
  echo "== $stage: done in $((SECONDS - start)) s"
done
echo "Qt for Windows: ${archive:-$out} (QV_QT_WINDOWS=${archive:-$out} scripts/build-windows.sh)"
