#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCALVORA_SANITIZE=ON -DCALVORA_TESTS=ON -DCALVORA_WERROR=ON >/dev/null
cmake --build build/asan
# g++ 12's sanitizer runtime can take a thread-local block of a library loaded at run time for
# an old glibc layout, and LeakSanitizer's thread scan then crashes at exit (by chance of where
# malloc put the block). Without that interception such blocks are still reached, as heap
# memory, through the thread's table of blocks.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
rm -rf build/asan/gtest-results
# The count is most wanted when tests fail: it is printed before ctest's status ends the script.
rc=0
ctest --test-dir build/asan -N >build/asan/ctest-list.txt
ctest --test-dir build/asan --output-on-failure -j"$(nproc)" || rc=$?
cmake -DDIR=build/asan/gtest-results -DLIST=build/asan/ctest-list.txt -P cmake/TestSummary.cmake
exit "$rc"
