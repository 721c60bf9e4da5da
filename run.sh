#!/usr/bin/env bash
# Installs what is missing, builds Release and runs the main job on samples/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALVORA_TESTS=OFF >/dev/null
cmake --build build/release
scripts/samples.sh build/release/bin
