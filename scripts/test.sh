#!/usr/bin/env bash
# Builds and runs every test twice: a plain optimised build, then one under AddressSanitizer
# and UndefinedBehaviorSanitizer. Exits non-zero when either suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# Compiler results are cached between runs and between the two builds' identical compilations.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build/release
# No test runs the tools, so the sanitized build leaves them to the plain one.
run_suite build/sanitize -DQV_SANITIZE=ON -DQV_BUILD_TOOLS=OFF
