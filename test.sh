#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCALVORA_SANITIZE=ON -DCALVORA_TESTS=ON -DCALVORA_WERROR=ON >/dev/null
cmake --build build/asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
rm -rf build/asan/gtest-results
ctest --test-dir build/asan --output-on-failure -j"$(nproc)"
cmake -DDIR=build/asan/gtest-results -P cmake/TestSummary.cmake
