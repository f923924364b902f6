#!/usr/bin/env bash
# Configures and builds the four deliverables, the tests and the benchmarks into build/. Arguments
# are passed on to CMake's configure step (for example -DVELMORA_TEST_PER_SUITE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build
