#!/usr/bin/env bash
# Installs what is needed, starts the test servers, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/test-servers.sh start
eval "$(bash scripts/test-servers.sh env)"
# CI sets PALOMIR_WERROR=ON: a warning fails the build there.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALOMIR_WERROR="${PALOMIR_WERROR:-OFF}" >/dev/null
cmake --build build --parallel
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
