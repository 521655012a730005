#!/usr/bin/env bash
# The sanitizer run: builds everything with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/, runs the whole test suite
# there, then each libFuzzer target for FUZZ_SECONDS (60 by default) from the
# seed corpus in tests/fuzz/corpus. Any sanitizer report or crash fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
  -DVOR_SANITIZE=ON -DVOR_FUZZ=ON -DVOR_BUILD_BENCHMARKS=OFF
cmake --build build-sanitize -j"$(nproc)"

# Qt and fontconfig keep memory until exit on purpose: leaks are not checked.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
(cd build-sanitize && ctest --output-on-failure -j"$(nproc)")

seconds=${FUZZ_SECONDS:-60}
for target in import settings smtp_replies mail_message; do
  work=build-sanitize/fuzz/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "Fuzzing $target for $seconds s"
  build-sanitize/bin/fuzz_$target -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "tests/fuzz/corpus/$target" 2>&1 | tail -n 12
  # A crash leaves an artifact and a non-zero status (pipefail).
done
echo "Sanitizer run: no reports."
