#!/usr/bin/env bash
# Builds and runs every test through ctest, headless. The printing tests
# (label cups) run last, against a real CUPS queue when CUPS can run here,
# and are skipped with a message where it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
source scripts/test-printer.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)" -LE cups
# The PostgreSQL runs (label postgresql) skip where no server can start here;
# say why rather than leave it at "Skipped".
grep -h "PostgreSQL cases skipped" Testing/Temporary/LastTest.log | sort -u || true
trap stop_test_printer EXIT
start_test_printer || echo "No CUPS queue for the printing tests: they are skipped."
ctest --output-on-failure -L cups
