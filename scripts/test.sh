#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test twice:
# a normal build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
for variant in build build-asan; do
  opts=()
  [ "$variant" = build-asan ] && opts=(-DZUN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  cmake -S "$root" -B "$root/$variant" -G Ninja "${opts[@]}"
  cmake --build "$root/$variant" -j "$jobs"
  ctest --test-dir "$root/$variant" -j "$jobs" --output-on-failure
done
