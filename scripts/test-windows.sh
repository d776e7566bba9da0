#!/usr/bin/env bash
# scripts/test-windows.sh - builds the library and its test suite for 64-bit
# Windows with mingw-w64, then runs the suite under Wine.
#
# Installs the cross compiler and Wine from Debian's packages when they are
# missing. Builds in build-windows/, whose Wine prefix is made on first use.
set -euo pipefail

cd "$(dirname "$0")/.."
started=$SECONDS
build_dir=build-windows

# clang, lld and llvm build and link the MSVC-ABI client and tag_list.lib.
scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 googletest clang lld llvm

# Configured as docs/windows.md prints it: a cross build skips the benchmarks.
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$build_dir" -j2
ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300

echo "Windows suite (mingw-w64 build under Wine): $((SECONDS - started)) s"
