#!/usr/bin/env bash
# Paired speed of two build trees of the same sources on the chain benchmarks:
# tools/compare-builds.sh [--rounds N] [--seconds S] [--core C] BUILD_A BUILD_B
#
# For a change to how the project is built (a compiler option, batching,
# the linker): configure one tree the old way and one the new way, build
# both, and run this. Each round runs chain_bench's engine and plug-in cases
# and a puredata_bench round of S seconds of audio from both trees, one
# right after the other on one core, in an order that turns from round to
# round; each round gives B's CPU time over A's per case, so both sides of a
# ratio share the load of the machine. At the end come the median ratios of
# the rounds with their smallest and largest: above 1 means B is slower.
set -euo pipefail
rounds=7
seconds=60
core=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --core) core="$2"; shift 2 ;;
    -*) echo "compare-builds: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: tools/compare-builds.sh [--rounds N] [--seconds S] [--core C] BUILD_A BUILD_B" >&2
  exit 2
fi
for b in "$1" "$2"; do
  for p in chain_bench puredata_bench; do
    if [ ! -x "$b/bench/chain/$p" ]; then
      echo "compare-builds: $b/bench/chain/$p is missing: build the tree first" >&2
      exit 2
    fi
  done
done
if [ -z "$core" ]; then
  core=$(( $(nproc) - 1 ))
fi
builds=("$1" "$2")
results=$(mktemp)
csv=$(mktemp)
trap 'rm -f "$results" "$csv"' EXIT

# One tree's figures, as lines "case cpu-seconds-or-ms".
measure() {
  local build="$1"
  taskset -c "$core" "$build/bench/chain/chain_bench" --benchmark_filter='_(Engine|Plugin)$' \
    --benchmark_out="$csv" --benchmark_out_format=csv >/dev/null 2>&1
  awk -F, '/^"BM_/ { gsub(/"/, "", $1); print $1, $4 }' "$csv"
  taskset -c "$core" "$build/bench/chain/puredata_bench" --seconds="$seconds" \
    --benchmark_repetitions=1 2>/dev/null |
    awk '$2 == "median" && ($1 == "engine" || $1 == "plug-in") { print "PureData_" $1, $3 }'
}

for ((r = 1; r <= rounds; ++r)); do
  if (( r % 2 )); then order=(0 1); else order=(1 0); fi
  declare -A fig=()
  for i in "${order[@]}"; do
    while read -r name value; do
      fig["$i $name"]=$value
    done < <(measure "${builds[$i]}")
  done
  line="round $r:"
  for key in "${!fig[@]}"; do
    [ "${key%% *}" = 0 ] || continue
    name=${key#* }
    b=${fig["1 $name"]:-}
    [ -n "$b" ] || continue
    ratio=$(awk -v a="${fig[$key]}" -v b="$b" 'BEGIN { if (a > 0) printf "%.4f", b / a }')
    echo "$name $ratio" >> "$results"
    line="$line $name $ratio"
  done
  echo "$line"
  unset fig
done

echo "B = $2 over A = $1, CPU time, $rounds paired rounds on core $core:"
for name in $(cut -d' ' -f1 "$results" | sort -u); do
  grep "^$name " "$results" | cut -d' ' -f2 | sort -n | awk -v name="$name" '
    { s[++m] = $1 }
    END {
      med = m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
      printf "  %-24s median %.3f  (%.3f .. %.3f)\n", name, med, s[1], s[m]
    }'
done
