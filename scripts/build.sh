#!/usr/bin/env bash
# Configures, builds and installs one build of the project.
#   scripts/build.sh DIR [cmake options...]
# The programs are installed into DIR/stage/bin.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
jobs="$(nproc 2>/dev/null || echo 2)"
# The configure log goes beside the build directory, so its parent must exist first.
mkdir -p "$(dirname "$dir")"
cmake -S "$root" -B "$dir" -DCMAKE_INSTALL_PREFIX="$dir/stage" "$@" >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs"
cmake --install "$dir" >/dev/null
