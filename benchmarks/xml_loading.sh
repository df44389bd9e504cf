#!/usr/bin/env bash
# Loads token, configuration and execute files that hold one large attribute, one large token
# value (as text and as CDATA) or one large token name, through vorlandt and kestrune, beside
# xmllint --noout (a parser that reads the same bytes) and cat (the least reading them costs);
# checks every output and prints the times, the ratios and the peak memory (/usr/bin/time -v).
# Run by hand:
#   benchmarks/xml_loading.sh [VORLANDT KESTRUNE]
# Without paths a Release build is made in build/bench-release. SIZES (default "1 2 4 8", in
# MiB) chooses the sizes of the large part.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vorlandt="${1:-}"
kestrune="${2:-}"
if [ -z "$vorlandt" ]; then
  # shellcheck source=release_build.sh
  source "$root/benchmarks/release_build.sh"
  release_build "$root"
  vorlandt="$release_bin/vorlandt"
  kestrune="$release_bin/kestrune"
fi
vorlandt="$(realpath "$vorlandt")"
kestrune="$(realpath "$kestrune")"
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
xmllint="$(command -v xmllint || true)"
sizes="${SIZES:-1 2 4 8}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds=0
peak_mib=0
# Runs "$@" under GNU time; sets seconds and peak_mib; fails the benchmark when it fails.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o time.txt "$@" >stdout.txt 2>stderr.txt ||
    { echo "FAILED: $*" >&2; cat stderr.txt >&2; exit 1; }
  end=$(date +%s%N)
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
  peak_mib=$(awk '/Maximum resident set size/ { printf "%.0f", $NF / 1024 }' time.txt)
}

# Writes the file $1 from the Python expression $2, in which `big` is the large part.
generate() {
  python3 -c "import sys; big = 'x' * ($mib << 20); open(sys.argv[1], 'w').write($2)" "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }

printf '%-22s %5s %9s %9s %7s %9s %9s %9s\n' case MiB program xmllint ratio cat 'peak MiB' 'file MiB'
report() {
  local name="$1" file="$2" program_seconds="$3" program_peak="$4"
  local lint_seconds="-" lint_ratio="-"
  if [ -n "$xmllint" ]; then
    measure "$xmllint" --noout --huge "$file"
    lint_seconds="$seconds"
    lint_ratio="$(ratio "$program_seconds" "$lint_seconds")"
  fi
  measure cat "$file"
  printf '%-22s %5s %9s %9s %7s %9s %9s %9s\n' "$name" "$mib" "$program_seconds" \
    "$lint_seconds" "$lint_ratio" "$seconds" "$program_peak" \
    "$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')"
}

for mib in $sizes; do
  printf 'value %%V%%\n' >page.txt
  # Token files: the page gets the token's value.
  generate attribute.xml "'<tokens><token name=\"V\" note=\"' + big + '\">small</token></tokens>'"
  generate value.xml "'<tokens><token name=\"V\">' + big + '</token></tokens>'"
  generate cdata.xml "'<tokens><token name=\"V\"><![CDATA[' + big + ']]></token></tokens>'"
  generate name.xml "'<tokens><token name=\"' + big + '\">long name</token></tokens>'"
  generate name-page.txt "'value %' + big + '%\n'"
  generate expected-small.txt "'value small\n'"
  generate expected-big.txt "'value ' + big + '\n'"
  generate expected-name.txt "'value long name\n'"
  for case in attribute value cdata name; do
    input=page.txt
    expected=expected-small.txt
    if [ "$case" = value ] || [ "$case" = cdata ]; then expected=expected-big.txt; fi
    if [ "$case" = name ]; then input=name-page.txt expected=expected-name.txt; fi
    measure "$vorlandt" -t "$case.xml" -i "$input" -o out.txt
    cmp -s out.txt "$expected" || { echo "wrong output for $case" >&2; exit 1; }
    report "token file, $case" "$case.xml" "$seconds" "$peak_mib"
  done
  # A configuration file with a large attribute on its section.
  generate configuration.xml "'<vorlandt><parse note=\"' + big + '\"><tokens><token name=\"V\">small</token></tokens><parseFiles><files><file><source>page.txt</source></file></files></parseFiles></parse></vorlandt>'"
  rm -rf out
  measure "$vorlandt" -c configuration.xml -d out
  cmp -s out/page.txt expected-small.txt || { echo "wrong output for configuration" >&2; exit 1; }
  report "configuration file" configuration.xml "$seconds" "$peak_mib"
  # An execute file with a large attribute and a large text beside its commands.
  generate execute.xml "'<kestrune><execute note=\"' + big + '\"><commands><command>touch ran.txt</command></commands><note>' + big + '</note></execute></kestrune>'"
  rm -f ran.txt
  measure "$kestrune" -i execute.xml
  [ -e ran.txt ] || { echo "kestrune did not run the command" >&2; exit 1; }
  report "execute file" execute.xml "$seconds" "$peak_mib"
done
