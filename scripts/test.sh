#!/usr/bin/env bash
# Installs what is needed, starts the test servers, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Checking the packages that building, running and testing need"
bash scripts/install-deps.sh --tests
bash scripts/test-servers.sh start
eval "$(bash scripts/test-servers.sh env)"
# CI sets PALOMIR_WERROR=ON: a warning fails the build there.
echo "== Configuring the build in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALOMIR_WERROR="${PALOMIR_WERROR:-OFF}"
echo "== Building the program and its tests"
cmake --build build --parallel
echo "== Running the tests"
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
