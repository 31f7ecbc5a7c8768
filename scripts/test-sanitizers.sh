#!/usr/bin/env bash
# Builds the core's test programs and the Stop tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own (build-asan) and runs
# them; any sanitizer report, leaks included, fails the run.
#   scripts/test-sanitizers.sh [ctest arguments...]
# Only these programs are built and run, which keeps CI's time down; the
# normal run (scripts/test.sh) still runs everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
bash scripts/test-servers.sh start
eval "$(bash scripts/test-servers.sh env)"

BUILD=build-asan
LABELS='^(core|stop)$'

# CI sets PALOMIR_WERROR=ON, as for the normal build.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPALOMIR_SANITIZE=address,undefined -DPALOMIR_WERROR="${PALOMIR_WERROR:-OFF}" >/dev/null
# A test's program has the test's name.
mapfile -t programs < <(cd "$BUILD" && ctest -N -L "$LABELS" | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ ${#programs[@]} -eq 0 ]; then
  echo "No test is labelled core or stop." >&2
  exit 1
fi
# Ninja runs as many jobs as there are cores (CMAKE_BUILD_PARALLEL_LEVEL limits them).
cmake --build "$BUILD" --target "${programs[@]}"

# The first report stops the program with a failing status. Qt and the client
# libraries leave nothing unreachable at exit, so no leak is suppressed.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$BUILD"
ctest --output-on-failure --parallel "$(nproc)" -L "$LABELS" "$@"
