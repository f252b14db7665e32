#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer) and one pass of
# each fuzz target over its seeds.
#   scripts/test.sh            all three
#   scripts/test.sh release    only the named builds (release, asan, fuzz)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -gt 0 ] || set -- release asan fuzz
"$root/scripts/prepare.sh" "$@"
# The full unwinder sees through SDL, built without frame pointers; the leak
# suppressions match frames inside it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for kind in "$@"; do
  echo "== tests: $kind build"
  ctest --test-dir "$root/build/$kind" --output-on-failure -j2 || status=1
done
exit $status
