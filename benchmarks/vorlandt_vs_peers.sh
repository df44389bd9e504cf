#!/usr/bin/env bash
# Runs vorlandt side by side with envsubst, cat and cp -r on generated workloads, checks every
# output and prints the time ratios and the peak memory (from /usr/bin/time -v). Run by hand:
#   benchmarks/vorlandt_vs_peers.sh [path/to/vorlandt]
# Without a path a Release build is made in build/bench-release. SIZES (default "64 256", in
# MiB) chooses the text sizes ("" for none), BLOCKS=no leaves out the conditional blocks and
# TREES (default "tree tree700") chooses the trees of small files; WORK (default a fresh
# temporary directory) holds the workloads.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vorlandt="${1:-}"
if [ -z "$vorlandt" ]; then
  # shellcheck source=release_build.sh
  source "$root/benchmarks/release_build.sh"
  release_build "$root"
  vorlandt="$release_bin/vorlandt"
fi
sizes="${SIZES-64 256}"
trees="${TREES-tree tree700}"
work="${WORK:-$(mktemp -d)}"
trap 'rm -rf "$work"' EXIT

echo "generating workloads in $work"
# shellcheck disable=SC2086
python3 "$root/benchmarks/make_workloads.py" "$work" $sizes

seconds=0
peak_kib=0
# Runs a command with its output going to $2 (or nowhere for "-"); sets seconds and peak_kib.
measure() {
  local input="$1" output="$2"
  shift 2
  local start end
  start=$(date +%s%N)
  if [ "$output" = "-" ]; then
    /usr/bin/time -v -o "$work/time.txt" "$@" <"$input" >/dev/null 2>"$work/stderr.txt"
  else
    /usr/bin/time -v -o "$work/time.txt" "$@" <"$input" >"$output" 2>"$work/stderr.txt"
  fi || { echo "FAILED: $*"; cat "$work/stderr.txt"; exit 1; }
  end=$(date +%s%N)
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
  peak_kib=$(awk '/Maximum resident set size/ { print $NF }' "$work/time.txt")
}

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
same() { if cmp -s "$1" "$2"; then echo ok; else echo "DIFFERS ($1)"; fi; }

printf '%-36s %9s %9s %9s %12s %10s %8s  %s\n' job vorlandt peer ratio "vorl. MiB" "peer MiB" "x file" check

row() {  # job, vorlandt seconds, peak KiB, peer seconds, peer peak KiB, file bytes, check
  printf '%-36s %9s %9s %9s %12s %10s %8s  %s\n' "$1" "$2" "$4" "$(ratio "$2" "$4")" \
    "$(mib "$3")" "$(mib "$5")" "$(ratio "$(($3 * 1024))" "$6")" "$7"
}

for size in $sizes; do
  # envsubst does the same job on the text with its blocks resolved and ${NAME} references,
  # given the expanded values; its output must be vorlandt's.
  # shellcheck disable=SC1091
  (source "$work/envsubst.env" &&
    measure "$work/text$size.envsubst" "$work/envsubst.out" envsubst "$(cat "$work/envsubst.format")" &&
    echo "$seconds $peak_kib" >"$work/peer.txt")
  read -r e_s e_k <"$work/peer.txt"
  # The text with its blocks, and the same text with the blocks already resolved: the same
  # result, once with and once without the work of the blocks.
  for kind in txt noblocks; do
    text="$work/text$size.$kind"
    bytes=$(stat -c %s "$text")
    measure /dev/null - "$vorlandt" -t "$work/tokens.xml" -i "$text" -o "$work/out.txt"
    v_s=$seconds v_k=$peak_kib
    check=$(same "$work/out.txt" "$work/text$size.expected")
    label="rewrite ${size} MiB"
    [ "$kind" = noblocks ] && label="$label, no blocks"
    row "$label / envsubst" "$v_s" "$v_k" "$e_s" "$e_k" "$bytes" \
      "$check, envsubst $(same "$work/envsubst.out" "$work/out.txt")"
  done
  measure "$work/text$size.txt" "$work/cat.out" cat
  row "cat ${size} MiB / envsubst" "$seconds" "$peak_kib" "$e_s" "$e_k" "$bytes" "-"
  rm -f "$work/out.txt" "$work/envsubst.out" "$work/cat.out"
done

# Conditional blocks of every shape; where the text is hard to state, the output's checksum as
# the engine gave it before it was made linear.
declare -A block_sums=(
  [nested_else]=03edcd036572c76c53245a4cc448d54176aa5d8eece57533667830b676abf00c
  [nested_endif]=8c5968f75553a26b748ad50d78cd6b5ea9680061d440d4e7fc0c7ef444892031
  [one_line_100k]=3a0fe50a0a6a92c9f75f23c29c64520e343f111c1e4e4ce19770c76039b65cc8
)
shapes="nested_else nested_endif flat_1m deep_100k one_line_100k"
[ "${BLOCKS:-yes}" = no ] && shapes=""
for shape in $shapes; do
  input="$work/blocks_$shape.txt"
  measure /dev/null - timeout 300 "$vorlandt" -t "$work/blocks.xml" -i "$input" -o "$work/out.txt"
  v_s=$seconds v_k=$peak_kib
  if [ -f "$work/blocks_$shape.expected" ]; then
    check=$(same "$work/out.txt" "$work/blocks_$shape.expected")
  else
    sum=$(sha256sum "$work/out.txt" | cut -d' ' -f1)
    if [ "$sum" = "${block_sums[$shape]}" ]; then check=ok; else check="DIFFERS ($sum)"; fi
  fi
  measure "$input" "$work/cat.out" cat
  row "blocks $shape / cat" "$v_s" "$v_k" "$seconds" "$peak_kib" "$(stat -c %s "$input")" "$check"
  rm -f "$work/out.txt" "$work/cat.out"
done

# Two trees of 10,000 small files: a rewriting and a copying configuration run into a fresh
# destination, against cp -r of the tree. The three take turns, TRIES times (default 5), so
# that a load from elsewhere falls on all of them alike; the best run of each counts.
tries="${TRIES:-5}"
declare -A best_s best_k
keep_best() {  # job name; after measure
  if [ -z "${best_s[$1]:-}" ] || awk -v a="$seconds" -v b="${best_s[$1]}" 'BEGIN { exit !(a < b) }'
  then
    best_s[$1]=$seconds best_k[$1]=$peak_kib
  fi
}
for tree in $trees; do
  src="$work/src_$tree"
  label="10,000 files"
  [ "$tree" = tree700 ] && label="10,000 files of 700 B"
  best_s=() best_k=()
  rewrite_check=ok copy_check=ok
  for _ in $(seq "$tries"); do
    rm -rf "$work/dst"
    measure /dev/null - cp -r "$src" "$work/dst"
    keep_best cp
    rm -rf "$work/dst"
    measure /dev/null - "$vorlandt" -c "$work/${tree}_rewrite.xml" -s "$src" -d "$work/dst"
    keep_best rewrite
    diff -r -q "$work/dst" "$work/${tree}_expected" >/dev/null || rewrite_check=DIFFERS
    rm -rf "$work/dst"
    measure /dev/null - "$vorlandt" -c "$work/${tree}_copy.xml" -s "$src" -d "$work/dst"
    keep_best copy
    diff -r -q "$work/dst" "$src" >/dev/null || copy_check=DIFFERS
  done
  tree_bytes=$(du -sb "$src" | cut -f1)
  row "$label rewrite / cp" "${best_s[rewrite]}" "${best_k[rewrite]}" "${best_s[cp]}" \
    "${best_k[cp]}" "$tree_bytes" "$rewrite_check"
  row "$label copy / cp" "${best_s[copy]}" "${best_k[copy]}" "${best_s[cp]}" "${best_k[cp]}" \
    "$tree_bytes" "$copy_check"
done
rm -rf "$work/dst"
