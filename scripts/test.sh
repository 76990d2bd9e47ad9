#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test twice:
# a normal build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
# Where clang has libFuzzer, the fuzz targets are built once more as libFuzzer
# programs (they alone, so a fraction of a build) and run for a bounded count.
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

fuzzer_links() {
  command -v clang++ > /dev/null 2>&1 || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null > /dev/null 2>&1
}
if fuzzer_links; then
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZUN_LIBFUZZER=ON \
    -DZUN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  cmake --build "$root/build-fuzz" -j "$jobs" --target zun_fuzz
  ctest --test-dir "$root/build-fuzz" -j "$jobs" -L fuzz --output-on-failure
else
  echo "clang with libFuzzer not found: the fuzz targets ran with their own driver only"
fi
