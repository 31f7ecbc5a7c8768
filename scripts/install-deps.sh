#!/usr/bin/env bash
# Installs the Debian packages that building and running Palomir need; with
# "--tests" also the test servers and the tools the tests drive.
#   scripts/install-deps.sh [--tests]
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc libqt6sql6-sqlite
  # Qt's Wayland platform plugin: without it no Wayland-only session starts the program.
  qt6-wayland
  tdsodbc unixodbc
  libsqlite3-dev sqlite3 libsodium-dev libpq-dev libmariadb-dev unixodbc-dev libxcb1-dev
  fonts-dejavu-core
)
# The servers are only for the tests: Debian starts them as system services
# when they are installed, which nobody running a desktop program asks for.
TEST_PACKAGES=(
  postgresql postgresql-client mariadb-server mariadb-client
  odbc-postgresql odbc-mariadb
  xvfb xauth imagemagick openbox fluxbox metacity icewm xdotool weston
  # A session bus and the accessibility bus, which the accessibility test drives the program through.
  dbus-daemon at-spi2-core
)

case "${1:-}" in
  --tests) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# FreeTDS registers its ODBC driver as [FreeTDS]; make sure the entry is there.
if ! grep -q '^\[FreeTDS\]' /etc/odbcinst.ini 2>/dev/null; then
  lib=$(find /usr/lib -name libtdsodbc.so 2>/dev/null | head -n 1)
  if [ -n "$lib" ]; then
    printf '[FreeTDS]\nDescription=FreeTDS\nDriver=%s\n' "$lib" | $SUDO tee -a /etc/odbcinst.ini >/dev/null
  fi
fi
