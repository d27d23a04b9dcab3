#!/usr/bin/env bash
# Builds and runs every test twice: a plain optimised build, then one under AddressSanitizer
# and UndefinedBehaviorSanitizer. Exits non-zero when either suite fails.
#
# With --tsan it instead builds and runs the suite once under ThreadSanitizer (build/tsan), with
# the Qt suppressions of scripts/tsan-qt.supp. That run is optional and not part of CI.
set -euo pipefail
tsan=0
if [[ "${1:-}" == "--tsan" ]]; then
  tsan=1
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--tsan]" >&2
  exit 2
fi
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

if [[ $tsan == 1 ]]; then
  # halt_on_error=1: a report fails the test that shows it; second_deadlock_stack names both sides.
  export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan-qt.supp halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
  run_suite build/tsan -DQV_TSAN=ON -DQV_BUILD_TOOLS=OFF
  exit 0
fi

run_suite build/release
# No test runs the tools, so the sanitized build leaves them to the plain one.
run_suite build/sanitize -DQV_SANITIZE=ON -DQV_BUILD_TOOLS=OFF
