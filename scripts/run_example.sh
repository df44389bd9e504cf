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
# The execute file's commands run in the directory of the file, so run a copy of it.
run="$root/build/example-kestrune"
rm -rf "$run"
mkdir -p "$run"
cp "$root/examples/kestrune/example.xml" "$run/"
echo "== kestrune -i $run/example.xml"
"$bin/kestrune" -i "$run/example.xml"
echo "kestrune exit code: $? (a successful run prints nothing)"
echo "--- greeting.txt, written by its commands"
cat "$run/greeting.txt"
