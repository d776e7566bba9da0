#!/usr/bin/env bash
# scripts/test-packages.sh - makes the Debian package and the Windows ZIP with
# cpack, and builds and runs the example client against what each holds:
# from the .deb unpacked into a scratch root (dpkg -x), once through the CMake
# package and once through pkg-config; from the ZIP unpacked, cross-built with
# mingw-w64 and run under Wine.
#
# Packs the builds that scripts/test.sh makes (build/, build-windows/),
# building them first when they are missing. Works in build-packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
work=$PWD/build-packages
wine64=/usr/lib/wine/wine64

scripts/install-deps.sh pkg-config g++-mingw-w64-x86-64-posix wine64 googletest clang lld llvm
rm -rf "$work"
mkdir -p "$work"

# A client must find everything from the package itself.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH

echo "== Debian package: build/, cpack, dpkg -x into a scratch root"
cmake -S . -B build -G Ninja
cmake --build build -j2
cpack --config build/CPackConfig.cmake -B "$work"
dpkg -x "$work"/libtag-list_*_amd64.deb "$work/deb-root"
usr=$work/deb-root/usr

echo "== Client through the CMake package"
cmake -S examples/client -B "$work/deb-cmake-client" -G Ninja -DCMAKE_PREFIX_PATH="$usr"
cmake --build "$work/deb-cmake-client"
"$work/deb-cmake-client/tag_list_example"

echo "== Client through pkg-config"
pc_flags=$(PKG_CONFIG_PATH="$usr/lib/pkgconfig" pkg-config --cflags --libs tag_list)
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++17 examples/client/main.cpp $pc_flags -Wl,-rpath,"$usr/lib" \
  -o "$work/deb-pkg-config-client"
"$work/deb-pkg-config-client"

echo "== Windows ZIP: build-windows/, cpack, unpacked"
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build-windows -j2
cpack --config build-windows/CPackConfig.cmake -B "$work"
(cd "$work" && cmake -E tar xf tag_list-*-win64.zip)
zip_root=$(echo "$work"/tag_list-*-win64/)
for file in bin/tag_list.dll bin/storage_manager.dll bin/zqkernel.dll lib/tag_list.lib \
  lib/libtag_list.dll.a include/tag_list/tag_list.h lib/cmake/tag_list/tag_listConfig.cmake; do
  [ -f "$zip_root/$file" ] || { echo "the ZIP lacks $file"; exit 1; }
done

echo "== Windows client from the ZIP, run under Wine"
cmake -S examples/client -B "$work/zip-client" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -Dtag_list_DIR="$zip_root/lib/cmake/tag_list"
cmake --build "$work/zip-client"
cp "$zip_root"/bin/*.dll "$work/zip-client/"
# The prefix the Windows suite made, with no display and no prompt.
env --unset=DISPLAY WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml= "$wine64" "$work/zip-client/tag_list_example.exe"

echo "Packages: $((SECONDS - started)) s"
