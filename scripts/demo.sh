#!/usr/bin/env bash
# Builds the demo, makes its pictures and runs it. With no display it plays a short scripted
# session on the headless host and writes PNG snapshots of every window. Arguments go to the demo:
# `--driver gdi|direct2d` skips the driver dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target quorvane-demo make-assets
mkdir -p build/run
build/release/tools/make-assets build/run
cd build/run
exec ../release/src/app/quorvane-demo "$@"
