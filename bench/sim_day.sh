#!/usr/bin/env bash
# Times celestrova-sim's default day: the sample scenario's 43,200 frames with its ten previews,
# the contact sheet and the chart, pinned to two cores. Prints the seconds of each run and the
# best; exits non-zero when the best misses the budget of 10 seconds.
#
#   bench/sim_day.sh [--build DIR] [--runs N]
#
# The build folder defaults to the host32 preset's own (build/host32).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build/host32"
runs=3
budget=10

while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "sim_day: unknown argument $1" >&2; exit 2 ;;
  esac
done

cd "$repo"
cmake --preset host32 -B "$build" >/dev/null
cmake --build "$build" --target celestrova-sim >/dev/null
sim="$build/tools/sim/celestrova-sim"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
pin=()
if command -v taskset >/dev/null && [[ $(nproc) -ge 2 ]]; then pin=(taskset -c "0,1"); fi

best=""
for ((i = 1; i <= runs; i++)); do
  rm -rf "$out/day"
  start=$(date +%s.%N)
  "${pin[@]}" "$sim" --out "$out/day" >/dev/null 2>&1
  end=$(date +%s.%N)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  echo "run $i: $seconds s"
  best=$(awk -v a="$seconds" -v b="${best:-$seconds}" 'BEGIN { print (a < b ? a : b) }')
done
frames=$(($(wc -l <"$out/day/trace.csv") - 1))
previews=$(find "$out/day" -maxdepth 1 -name "preview-*.png" | wc -l)
cores="all $(nproc) cores"
[[ ${#pin[@]} -gt 0 ]] && cores="2 cores"
echo "celestrova-sim default day ($frames frames, $previews previews, contact sheet, chart): best $best s on $cores (budget $budget s)"
awk -v s="$best" -v b="$budget" 'BEGIN { exit !(s < b) }'
