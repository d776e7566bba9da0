#!/usr/bin/env bash
# scripts/test-packages.sh - makes the Debian packages (runtime and -dev) and
# the Windows ZIP with cpack, runs lintian on the packages (no error), and
# builds and runs the example client against what they hold: from the .debs
# unpacked into a scratch root (dpkg -x), once through the CMake package and
# once through pkg-config; from the ZIP unpacked, cross-built with mingw-w64
# and run under Wine, and the MSVC-ABI client built from it with clang in
# MSVC mode and run under Wine. Checks that the ZIP holds every file a
# Windows developer needs, and a version resource in each DLL.
#
# Packs Release builds without the tests, as they ship, made in build-deb/
# and build-windows-release/, and fails if an installed or packed library
# holds the internal checks' message. Works in build-packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
work=$PWD/build-packages
wine64=/usr/lib/wine/wine64

scripts/install-deps.sh pkg-config dpkg-dev lintian g++-mingw-w64-x86-64-posix wine64 googletest clang lld llvm
rm -rf "$work"
mkdir -p "$work"

# A client must find everything from the package itself.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH

# What ships is built without the tests and so without the internal checks.
release_options=(-DCMAKE_BUILD_TYPE=Release -DTAG_LIST_BUILD_TESTS=OFF -DTAG_LIST_BUILD_BENCHMARKS=OFF)

# no_internal_checks <folder>: no file under it holds the checks' message,
# documentation aside (README quotes it).
no_internal_checks() {
  if grep -rl --exclude-dir=doc "check failed" "$1"; then
    echo "the files above hold the internal checks' message: they were built with TAG_LIST_CHECKS"
    exit 1
  fi
}

echo "== Debian packages: build-deb/, cpack, lintian, dpkg -x into a scratch root"
cmake -S . -B build-deb -G Ninja "${release_options[@]}" -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-deb -j2
cpack --config build-deb/CPackConfig.cmake -B "$work"
runtime_deb=$(echo "$work"/libtag-list1_*.deb)
dev_deb=$(echo "$work"/libtag-list-dev_*.deb)
# Warnings kept, with their reasons, are listed in README.
lintian --fail-on error "$runtime_deb" "$dev_deb"

version=$(dpkg-deb -f "$runtime_deb" Version)
[ "$(dpkg-deb -f "$dev_deb" Depends)" = "libtag-list1 (= $version)" ] \
  || { echo "libtag-list-dev must depend on libtag-list1 (= $version)"; exit 1; }
# The runtime holds the SONAMEd libraries and no link to build against.
if dpkg-deb -c "$runtime_deb" | grep -E '\.so( |$)'; then
  echo "the runtime package holds the .so links above"; exit 1
fi

dpkg -x "$runtime_deb" "$work/deb-root"
dpkg -x "$dev_deb" "$work/deb-root"
usr=$work/deb-root/usr
# The libraries go in the multiarch folder under /usr.
libdir=$usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for library in libtag_list.so.1 libstorage_manager.so.1 libzqkernel.so.1; do
  [ -e "$libdir/$library" ] || { echo "the runtime package lacks $libdir/$library"; exit 1; }
done
# gdb loads the pretty-printer by itself from where the -dev package puts it:
# under the library's real path, its symbolic links resolved.
library_file=$(basename "$(readlink -f "$libdir/libtag_list.so.1")")
for file in "$usr/share/gdb/auto-load${libdir#"$work/deb-root"}/$library_file-gdb.py" \
  "$usr/share/tag_list/tag_list_gdb.py" "$usr/share/tag_list/tag_list.natvis"; do
  [ -f "$file" ] || { echo "the packages lack $file"; exit 1; }
done
no_internal_checks "$work/deb-root"
cmake --install build-deb --prefix "$work/installed"
no_internal_checks "$work/installed"

echo "== Client through the CMake package"
cmake -S examples/client -B "$work/deb-cmake-client" -G Ninja -DCMAKE_PREFIX_PATH="$usr"
cmake --build "$work/deb-cmake-client"
"$work/deb-cmake-client/tag_list_example"

echo "== Client through pkg-config"
pc_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs tag_list)
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++17 examples/client/main.cpp $pc_flags -Wl,-rpath,"$libdir" \
  -o "$work/deb-pkg-config-client"
"$work/deb-pkg-config-client"

echo "== Windows ZIP: build-windows-release/, cpack, unpacked"
cmake -S . -B build-windows-release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  "${release_options[@]}"
cmake --build build-windows-release -j2
cpack --config build-windows-release/CPackConfig.cmake -B "$work"
(cd "$work" && cmake -E tar xf tag_list-*-win64.zip)
zip_root=$(echo "$work"/tag_list-*-win64/)
no_internal_checks "$zip_root"
zip_files=(share/doc/tag_list/README.md share/doc/tag_list/CHANGELOG.md share/doc/tag_list/LICENSE
  include/tag_list/tag_list.h include/tag_list/tag_list_export.h include/tag_list/version.h
  include/tag_list/storage_manager.h include/tag_list/kernel_memory.h
  lib/cmake/tag_list/tag_listConfig.cmake lib/cmake/tag_list/tag_listConfigVersion.cmake
  lib/cmake/tag_list/tag_list_targets.cmake lib/cmake/tag_list/tag_listImportLibraries.cmake
  lib/pkgconfig/tag_list.pc share/tag_list/tag_list.natvis)
for name in tag_list storage_manager zqkernel; do
  zip_files+=("bin/$name.dll" "lib/lib$name.dll.a" "lib/$name.lib")
done
for file in "${zip_files[@]}"; do
  [ -f "$zip_root/$file" ] || { echo "the ZIP lacks $file"; exit 1; }
done
# grep reads all of llvm-readobj's output: with -q it would stop early, and
# pipefail would count the cut-off write as a failure.
for dll in "$zip_root"/bin/*.dll; do
  llvm-readobj --coff-resources "$dll" | grep 'Type: VERSIONINFO' >/dev/null \
    || { echo "$dll has no version resource"; exit 1; }
done

echo "== Windows client from the ZIP, run under Wine"
cmake -S examples/client -B "$work/zip-client" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -Dtag_list_DIR="$zip_root/lib/cmake/tag_list"
cmake --build "$work/zip-client"
cp "$zip_root"/bin/*.dll "$work/zip-client/"
# The prefix the Windows suite made (else one of our own, made in a few
# seconds), with no display and no prompt.
wine_prefix=$PWD/build-windows/wine-prefix
[ -d "$wine_prefix" ] || wine_prefix=$work/wine-prefix
env --unset=DISPLAY WINEPREFIX="$wine_prefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml= "$wine64" "$work/zip-client/tag_list_example.exe"

echo "== MSVC-ABI client from the ZIP: clang in MSVC mode through the CMake package, under Wine"
cmake -S tests/msvc_client/consumer -B "$work/zip-msvc-client" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/tests/msvc_client/clang-msvc.cmake" \
  -Dtag_list_DIR="$zip_root/lib/cmake/tag_list"
cmake --build "$work/zip-msvc-client"
cp "$zip_root"/bin/*.dll "$work/zip-msvc-client/"
env --unset=DISPLAY WINEPREFIX="$wine_prefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml= "$wine64" "$work/zip-msvc-client/msvc_consumer.exe"

echo "Packages: $((SECONDS - started)) s"
