#!/usr/bin/env bash
# Runs every test suite: the native one, then the Windows one under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

if [ -x scripts/test-windows.sh ]; then
  scripts/test-windows.sh
fi
