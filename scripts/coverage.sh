#!/usr/bin/env bash
# scripts/coverage.sh - line and branch coverage of the library's own sources
# (tag_list/, hash_index/, storage/, base/) by the native test suite.
#
# Builds an instrumented Debug build in build-coverage/, runs the suite, and
# writes build-coverage/coverage/index.html (per file and per line) and
# build-coverage/coverage/summary.txt (branches per file, with the lines of
# the ones never taken). Branches that only an exception can take, and those
# the compiler proved unreachable, are left out. Reports only; sets no bar.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
build_dir=build-coverage
report_dir="$build_dir/coverage"

scripts/install-deps.sh gcovr
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAG_LIST_COVERAGE=ON \
  -DTAG_LIST_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" -j2

# Counts add up across runs: start from none.
find "$build_dir" -name '*.gcda' -delete
ctest --test-dir "$build_dir" --output-on-failure -j2

mkdir -p "$report_dir"
report=(
  gcovr --root . --object-directory "$build_dir"
  --filter 'tag_list/' --filter 'hash_index/' --filter 'storage/' --filter 'base/'
  --exclude-throw-branches --exclude-unreachable-branches
)
"${report[@]}" --html-details "$report_dir/index.html" --html-title "tag_list coverage" \
  --print-summary
"${report[@]}" --branches --txt "$report_dir/summary.txt"
cat "$report_dir/summary.txt"
echo "Coverage report: $report_dir/index.html ($((SECONDS - started)) s)"
