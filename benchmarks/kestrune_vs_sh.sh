#!/usr/bin/env bash
# Runs the same commands through kestrune and through sh side by side and prints the cost per
# command, the ratio and the peak memory of both.
#   benchmarks/kestrune_vs_sh.sh [KESTRUNE] [COMMANDS] [OUTPUT_MIB]
# KESTRUNE defaults to build/release/stage/bin/kestrune, which scripts/run_example.sh builds.
# COMMANDS one-command blocks of /bin/true (default 1000) run first, through both in turn,
# REPEAT times (default 5; the best run of each counts, as the machine's other work only ever
# adds); then, when OUTPUT_MIB is given, one command that writes that many MiB of 100-byte
# lines and exits with 0, to see the memory a large capture costs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kestrune="${1:-$root/build/release/stage/bin/kestrune}"
commands="${2:-1000}"
output_mib="${3:-}"
repeat="${REPEAT:-5}"
[[ -x "$kestrune" ]] || { echo "no kestrune at $kestrune" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" under GNU time; leaves its elapsed seconds and peak memory (KiB) in $seconds and
# $peak_kib, and fails the benchmark when the program does not exit with 0 silently.
measure() {
  local name="$1"
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    { echo "$name failed:" >&2; cat "$work/$name.err" >&2; exit 1; }
  if [[ -s "$work/$name.out" || -s "$work/$name.err" ]]; then
    echo "$name printed something:" >&2
    head -c 2000 "$work/$name.out" "$work/$name.err" >&2
    exit 1
  fi
  seconds="$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' \
      "$work/$name.time")"
  peak_kib="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")"
}

# Both run the same command line in the same working directory, with output and error
# captured away from the console and an empty standard input.
{
  echo "<kestrune>"
  for ((i = 0; i < commands; ++i)); do
    echo "<execute><commands><command>/bin/true</command></commands></execute>"
  done
  echo "</kestrune>"
} >"$work/true.xml"
{
  for ((i = 0; i < commands; ++i)); do
    echo "cd '$work' && /bin/true >'$work/sh.capture' 2>&1 </dev/null"
  done
} >"$work/true.sh"

kestrune_seconds="" sh_seconds=""
for ((run = 0; run < repeat; ++run)); do
  measure kestrune "$kestrune" -i "$work/true.xml"
  if [[ -z "$kestrune_seconds" ]] || awk -v a="$seconds" -v b="$kestrune_seconds" 'BEGIN { exit !(a < b) }'; then
    kestrune_seconds="$seconds" kestrune_kib="$peak_kib"
  fi
  measure sh sh "$work/true.sh"
  if [[ -z "$sh_seconds" ]] || awk -v a="$seconds" -v b="$sh_seconds" 'BEGIN { exit !(a < b) }'; then
    sh_seconds="$seconds" sh_kib="$peak_kib"
  fi
done
awk -v n="$commands" -v r="$repeat" -v k="$kestrune_seconds" -v s="$sh_seconds" -v km="$kestrune_kib" \
  -v sm="$sh_kib" 'BEGIN {
    printf "%d one-command blocks of /bin/true, best of %d runs\n", n, r
    printf "  kestrune  %7.3f ms a command, peak %6d KiB\n", 1000 * k / n, km
    printf "  sh        %7.3f ms a command, peak %6d KiB\n", 1000 * s / n, sm
    printf "  ratio     %7.2f\n", (s > 0 ? k / s : 0) }'

if [[ -n "$output_mib" ]]; then
  # 99 bytes and a line end a line, so the output is exactly OUTPUT_MIB MiB long.
  lines=$((output_mib * 1048576 / 100))
  printf '<kestrune><execute><commands><command>sh -c %s</command></commands></execute></kestrune>' \
    "'yes 012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678 | head -n $lines'" \
    >"$work/large.xml"
  measure large "$kestrune" -i "$work/large.xml"
  awk -v mib="$output_mib" -v s="$seconds" -v kib="$peak_kib" 'BEGIN {
    printf "one command writing %d MiB in 100-byte lines\n", mib
    printf "  kestrune  %7.2f s, peak %d KiB (%.2f times the output)\n", s, kib, kib / 1024 / mib }'
fi
