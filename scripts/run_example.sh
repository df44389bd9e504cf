#!/usr/bin/env bash
# Builds the tools and runs the bundled example: a configuration run of vorlandt that writes
# a fresh output tree, then a kestrune execute file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install_deps.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVORLANDT_TESTS=OFF \
  >/dev/null
bin="$root/build/release/stage/bin"
out="$root/build/example-output"
rm -rf "$out"

cd "$root/examples"
echo "== vorlandt -c configuration/example.xml -d $out -v"
"$bin/vorlandt" -c configuration/example.xml -d "$out" -v
echo
echo "== the files it wrote"
(cd "$out" && find . -type f | sort | while read -r file; do
  echo "--- $file"
  cat "$file"
done)
echo
echo "== kestrune -i kestrune/example.xml"
"$bin/kestrune" -i kestrune/example.xml
echo "kestrune exit code: $?"
