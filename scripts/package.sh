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
# Debian's hardening flags (stack protector, fortified functions, full RELRO
# and immediate binding), as lintian expects of a package's programs.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
# The manual page's date is the last commit's, so a rebuild makes the same page.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVOR_BUILD_TESTS=OFF -DVOR_BUILD_BENCHMARKS=OFF "${launcher[@]}"
cmake --build build-package -j"$(nproc)"
rm -f build-package/vorpayments_*.deb
(cd build-package && cpack -G DEB)
ls build-package/vorpayments_*.deb
