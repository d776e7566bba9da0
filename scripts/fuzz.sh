#!/usr/bin/env bash
# Fuzzes the list operations with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded time; exits non-zero on any
# finding, whose input is left in build-fuzz/ as crash-* (replay it with
# build-fuzz/tests/fuzz/tag_list_fuzzer FILE).
# Usage: scripts/fuzz.sh [seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

# libclang-rt-14-dev brings libFuzzer and clang's sanitizer runtimes.
scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAG_LIST_FUZZ=ON \
  -DTAG_LIST_SANITIZE=address,undefined,fuzzer-no-link \
  -DTAG_LIST_BUILD_BENCHMARKS=OFF -DTAG_LIST_INSTALL=OFF
cmake --build build-fuzz -j2 --target tag_list_fuzzer

# New inputs go to a working corpus; the committed one is only read.
mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz/tag_list_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus
