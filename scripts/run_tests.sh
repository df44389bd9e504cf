#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer and UndefinedBehaviorSanitizer),
# warnings as errors, and runs every unit and end-to-end test against the installed programs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The tests also mount an exFAT image through FUSE and set access lists.
"$root/scripts/install_deps.sh" exfat-fuse exfatprogs fuse3 acl
mkdir -p "$root/build"
jobs="$(nproc 2>/dev/null || echo 2)"

run_suite() {
  local dir="$1"
  shift
  echo "== building $dir"
  "$root/scripts/build.sh" "$dir" -DVORLANDT_WERROR=ON -DVORLANDT_E2E_INSTALLED=ON "$@" >"$dir.build.log" 2>&1 ||
    { tail -n 60 "$dir.build.log"; exit 1; }
  echo "== testing $dir"
  ctest --test-dir "$dir" -j "$jobs" --timeout 300 --output-on-failure
}

# The plain suite tests the build users run: Release, as the example builds it.
run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
  run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVORLANDT_SANITIZE=ON
