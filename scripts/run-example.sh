#!/usr/bin/env bash
# Builds the library, installs it into _install/ and builds and runs the
# example client against the installed package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_INSTALL_PREFIX="$PWD/_install"
cmake --build build -j2 --target tag_list tag_list_storage_manager tag_list_zqkernel
cmake --install build

cmake -S examples/client -B build-example -G Ninja -DCMAKE_PREFIX_PATH="$PWD/_install"
cmake --build build-example -j2
build-example/tag_list_example
