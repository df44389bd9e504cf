# Sourced by the whole-program benchmarks: makes the Release build they run when no program is
# named, and sets release_bin to the directory that holds its programs.
release_build() {
  local root="$1"
  "$root/scripts/build.sh" "$root/build/bench-release" -DCMAKE_BUILD_TYPE=Release \
    -DVORLANDT_TESTS=OFF >/dev/null
  release_bin="$root/build/bench-release/stage/bin"
}
