#!/usr/bin/env bash
# scripts/test-valgrind.sh - runs the native test suite under valgrind's
# memcheck: a memory error, or a block definitely or indirectly lost, fails
# the test it happened in.
# Usage: scripts/test-valgrind.sh [ctest options, e.g. -R KernelBinding]
#
# Checks the optimised build in build/ (the one scripts/test.sh makes), so the
# code checked is the code that ships; the sanitizer run covers a Debug build.
# Each test runs in a valgrind process of its own (ctest's memory check); the
# log of a failed test is printed, and every log is kept in
# build/Testing/Temporary/MemoryChecker.<test number>.log.
#
# The storage manager carves area blocks from pages it maps itself, which
# valgrind does not track block by block; the tests count those blocks
# themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
build_dir=build
logs="$build_dir/Testing/Temporary"

scripts/install-deps.sh valgrind
cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" -j2

# --soname-synonyms: a test program may replace operator new and delete with
# its own over malloc and free, to watch which form the library calls.
# valgrind would intercept the out-of-line copies of those but not the ones
# inlined into callers, and report mismatched frees that are not there. With
# only the system libraries intercepted, malloc and free are still checked.
options=(
  --tool=memcheck
  --soname-synonyms=somalloc=nouserintercepts
  --leak-check=full
  --show-leak-kinds=definite,indirect
  --errors-for-leak-kinds=definite,indirect
  --error-exitcode=86
  --num-callers=40
)

# Not run under valgrind, by name:
#   library_exports_only_tag_list  runs cmake and nm over the built library,
#                                  none of this project's code
#   consumer_*                     configure, build and install parent
#                                  projects: a check of the build system
#   compile_*                      run the compilers over the header
#   debugger_*                     run gdb, or check the natvis file
excluded='^(library_exports_only_tag_list|consumer_.*|compile_.*|debugger_.*)$'

rm -f "$logs"/MemoryChecker.*.log "$logs"/LastTestsFailed*.log
status=0
ctest --test-dir "$build_dir" -T memcheck -j2 -E "$excluded" \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="${options[*]}" "$@" || status=$?

# A failed test's number leads its line in LastTestsFailed*.log ("107:Name";
# the file name carries ctest's run tag).
shopt -s nullglob
if [ "$status" -ne 0 ]; then
  for failed_list in "$logs"/LastTestsFailed*.log; do
    while IFS=: read -r number name; do
      echo "== valgrind log of $name"
      cat "$logs/MemoryChecker.$number.log" 2>/dev/null || echo "(no log)"
    done <"$failed_list"
  done
fi

# One line over every test's log: "ERROR SUMMARY: 0 errors from 0 contexts"
# and, where blocks were still allocated at exit, the lost bytes.
run_logs=("$logs"/MemoryChecker.*.log)
[ ${#run_logs[@]} -gt 0 ] && awk '
  /ERROR SUMMARY:/ { runs++; errors += $4 }
  /definitely lost:/ { gsub(",", "", $4); definite += $4 }
  /indirectly lost:/ { gsub(",", "", $4); indirect += $4 }
  END { printf "valgrind: %d runs, %d errors, %d bytes definitely and %d indirectly lost\n",
               runs, errors, definite, indirect }
' "${run_logs[@]}"
echo "Native suite under valgrind: $((SECONDS - started)) s"
exit "$status"
