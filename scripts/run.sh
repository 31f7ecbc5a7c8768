#!/usr/bin/env bash
# Installs what is needed, builds and starts Palomir.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel --target palomir
exec ./build/palomir "$@"
