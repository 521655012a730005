#!/usr/bin/env bash
# Builds the Debian package of the three programs into build-package/
# (vorpayments_<version>_<arch>.deb) with CPack, and prints its path.
# Install it with: apt-get install ./build-package/vorpayments_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# dpkg-shlibdeps (dpkg-dev) and file find the package's library dependencies.
missing=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVOR_BUILD_TESTS=OFF -DVOR_BUILD_BENCHMARKS=OFF
cmake --build build-package -j"$(nproc)"
rm -f build-package/vorpayments_*.deb
(cd build-package && cpack -G DEB)
ls build-package/vorpayments_*.deb
