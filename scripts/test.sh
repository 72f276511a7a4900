#!/usr/bin/env bash
# Builds pelgrin and runs its whole test suite through the stand-in host.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  the same under AddressSanitizer + UndefinedBehaviorSanitizer
#                               in build-asan/, halting on the first report
# Installs what it needs first (scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

dir="$root/build"
options=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-asan"
  options+=(-DPELGRIN_SANITIZE=ON)
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/test.sh [--sanitize]" >&2
  exit 2
fi
# CI always has the real TensorFlow files beside the clone; never skip them there.
[ "${CI:-}" = "true" ] && options+=(-DPELGRIN_REQUIRE_SHARED=ON)

# Only notices and warnings: among them, that the real-file tests are skipped.
cmake -S "$root" -B "$dir" "${options[@]}" --log-level=NOTICE
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure
