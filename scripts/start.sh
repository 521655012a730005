#!/usr/bin/env bash
# Builds and starts VorPayments from build/bin, beside its VorPayments.ini and
# VorPayments.db. Extra arguments go to the program (e.g. a payment file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/bin/VorPayments "$@"
