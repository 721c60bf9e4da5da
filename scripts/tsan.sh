#!/usr/bin/env bash
# Builds the test programs labelled "threads" with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCALVORA_TSAN=ON -DCALVORA_TESTS=ON -DCALVORA_WERROR=ON >/dev/null
cmake --build build/tsan --target calvora_threads_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# TSan's shadow memory needs the classic address-space layout on kernels with wide mmap randomness.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
rm -rf build/tsan/gtest-results
# The count is most wanted when tests fail: it is printed before ctest's status ends the script.
rc=0
ctest --test-dir build/tsan -L threads -N >build/tsan/ctest-list.txt
"${run[@]}" ctest --test-dir build/tsan -L threads --output-on-failure -j"$(nproc)" || rc=$?
cmake -DDIR=build/tsan/gtest-results -DLIST=build/tsan/ctest-list.txt -P cmake/TestSummary.cmake
exit "$rc"
