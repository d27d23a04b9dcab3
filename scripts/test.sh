#!/usr/bin/env bash
# Builds and runs every test twice: a plain optimised build, then one under AddressSanitizer
# and UndefinedBehaviorSanitizer. Exits non-zero when either suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build/release
run_suite build/sanitize -DQV_SANITIZE=ON
