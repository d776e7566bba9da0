#!/usr/bin/env bash
# Runs every test suite: the native one, then the Windows one under Wine.
#
# The times printed were measured on the 2-core development machine, the
# shorter ones when it was otherwise idle, the longer while other builds
# shared it.
set -euo pipefail
cd "$(dirname "$0")/.."

phase() { echo "== $*"; }

phase "Debian packages: installs those missing (on a fresh machine, as long as the downloads take)"
scripts/install-deps.sh

phase "Native build in build/ (0.5 to 2 min from clean; seconds when up to date)"
cmake -S . -B build -G Ninja
cmake --build build -j2

phase "Native suite: every test in build/ (3 to 10 s)"
ctest --test-dir build --output-on-failure -j2

if [ -x scripts/test-windows.sh ]; then
  phase "Windows suite: mingw-w64 and Wine installed if missing, build in build-windows/," \
    "tests under Wine (about 3.5 min from clean, GoogleTest included; 20 to 40 s when built)"
  scripts/test-windows.sh
fi
