#!/usr/bin/env bash
# Builds the library as it ships (Release, without the tests and their
# internal checks) in build-release/, installs it into _install/, and builds
# and runs the example client against the installed package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAG_LIST_BUILD_TESTS=OFF \
  -DTAG_LIST_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX="$PWD/_install"
cmake --build build-release -j2
cmake --install build-release

cmake -S examples/client -B build-example -G Ninja -DCMAKE_PREFIX_PATH="$PWD/_install"
cmake --build build-example -j2
build-example/tag_list_example
