#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the programs and the tests need,
# skipping what is already there. Run as root.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-svg-dev libqt6svg6
  qt6-charts-dev libqt6opengl6-dev  # Qt Charts needs the OpenGL module's CMake files
  libsodium-dev fonts-liberation
  # Secrets in the desktop's keyring; the tests run a real Secret Service on a bus of their own.
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon
  xvfb xauth poppler-utils sqlite3
  libsqlite3-dev
  postgresql postgresql-contrib libpq-dev libqt6sql6-psql
  python3  # the mail test reads a sent message back with Python's email parser
  # Debian's checks of the package (scripts/check-package.sh) and the tests of
  # vorpay's manual page and completion.
  lintian desktop-file-utils appstream man-db
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
