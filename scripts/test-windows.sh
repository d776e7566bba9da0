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

# Package, and the file that shows it is installed.
packages=(
  "g++-mingw-w64-x86-64-posix /usr/bin/x86_64-w64-mingw32-g++-posix"
  "wine64 /usr/lib/wine/wine64"
  "googletest /usr/src/googletest/CMakeLists.txt"
  "cmake /usr/bin/cmake"
  "ninja-build /usr/bin/ninja"
)

install_missing() {
  local missing=() entry
  for entry in "${packages[@]}"; do
    [[ -e ${entry#* } ]] || missing+=("${entry%% *}")
  done
  ((${#missing[@]} == 0)) && return
  local as_root=()
  ((EUID == 0)) || as_root=(sudo)
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists are fetched only when they do not know a package yet.
  if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
    "${as_root[@]}" apt-get update -q
  fi
  # With Wine's recommended packages, as on the machines this was tried on;
  # the 32-bit Wine among them is skipped where i386 is not enabled.
  "${as_root[@]}" apt-get install -y -q "${missing[@]}"
}

install_missing

cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTAG_LIST_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" -j2
ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300

echo "Windows suite (mingw-w64 build under Wine): $((SECONDS - started)) s"
