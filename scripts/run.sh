#!/usr/bin/env bash
# Installs what is needed, builds and starts Palomir.
set -euo pipefail
cd "$(dirname "$0")/.."
# Palomir is a desktop program: without a display the build would take
# minutes only to end in the GUI library's abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Palomir needs a desktop session (X11 or Wayland), and neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "Run scripts/run.sh from a terminal of your desktop, or over 'ssh -X'." >&2
  exit 1
fi
echo "== Checking the packages that building and running need"
bash scripts/install-deps.sh
echo "== Configuring the build in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Building Palomir (the first build takes a few minutes)"
cmake --build build --parallel --target palomir
echo "== Starting build/palomir"
exec ./build/palomir "$@"
