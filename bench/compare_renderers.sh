#!/usr/bin/env bash
# Times a full first page at the same resolution with poppler (pdftoppm),
# MuPDF (mutool draw) and our engine (engine_bench's render command), on the
# generated drawings, and prints each figure with the ratio to ours.
#   bench/compare_renderers.sh [build-dir] [dpi] [runs]
set -euo pipefail
build=${1:-build}
dpi=${2:-150}
runs=${3:-5}
pdfs=${VELMO_BENCH_PDFS:-$build/bench-pdfs}
[[ -f $pdfs/a1-dense.pdf ]] || "$build/make_bench_pdfs" "$pdfs" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Milliseconds of the best of $runs runs of a command.
best_ms() {
  local best=""
  for ((i = 0; i < runs; i++)); do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    [[ -z $best || $ms -lt $best ]] && best=$ms
  done
  echo "$best"
}

# Our figure: the render command for a full page at this resolution (the
# benchmark's mean over its iterations).
ours_ms() {
  local case=$1
  VELMO_BENCH_PDFS=$pdfs "$build/engine_bench" --benchmark_filter="^FullPage150dpi/${case}_command\$" \
    --benchmark_format=csv 2>/dev/null | awk -F, -v c="FullPage150dpi/${case}_command" '$1 ~ c { printf "%d\n", $3 }'
}

[[ $dpi == 150 ]] || echo "note: our figure is always taken at 150 dpi (engine_bench's FullPage150dpi)"
printf '%-14s %10s %10s %10s %12s %12s\n' file ours_ms pdftoppm mutool pdftoppm/ours mutool/ours
for pair in a1_dense:a1-dense.pdf a3_set:a3-set.pdf scanned:scanned.pdf; do
  case=${pair%%:*}
  file=$pdfs/${pair#*:}
  bench_case=${case/_dense/}
  bench_case=${bench_case/_set/}
  ours=$(ours_ms "$bench_case")
  poppler=$(best_ms pdftoppm -r "$dpi" -f 1 -l 1 "$file" "$out/p")
  mupdf=$(best_ms mutool draw -r "$dpi" -o "$out/m.ppm" "$file" 1)
  printf '%-14s %10s %10s %10s %12s %12s\n' "$case" "$ours" "$poppler" "$mupdf" \
    "$(awk -v a="$poppler" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$mupdf" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"
done
