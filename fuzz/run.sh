#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given time, two at a time,
# each growing a working corpus in fuzz/out/ from its seeds in fuzz/corpus/.
#
#   fuzz/run.sh [seconds per target] [target ...]
#   fuzz/run.sh --merge        folds what the runs found into fuzz/corpus/
set -euo pipefail
cd "$(dirname "$0")/.."

all=(argument_line parse_name filter sort wildcard unit_prefix)
merge=0
if [ "${1:-}" = "--merge" ]; then merge=1; shift; fi
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMORVA_FUZZERS=ON -DMORVA_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2 >/dev/null
mkdir -p fuzz/out

if [ $merge -eq 1 ]; then
  for t in "${targets[@]}"; do
    build-fuzz/"${t}"_fuzzer -merge=1 fuzz/corpus/"$t" fuzz/out/"$t" 2>/dev/null | tail -n 1
  done
  exit 0
fi

run() {
  local t=$1
  mkdir -p fuzz/out/"$t"
  cp -n fuzz/corpus/"$t"/* fuzz/out/"$t"/ 2>/dev/null || true
  build-fuzz/"${t}"_fuzzer fuzz/out/"$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=fuzz/out/"$t"- >fuzz/out/"$t".log 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
  run "$t" &
  running=$((running + 1))
  if [ $running -ge 2 ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-16s %12s %10s %s\n' target executions corpus findings
for t in "${targets[@]}"; do
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' fuzz/out/"$t".log)
  corpus=$(find fuzz/out/"$t" -type f | wc -l)
  findings=$(find fuzz/out -maxdepth 1 -name "$t-*" | wc -l)
  printf '%-16s %12s %10s %s\n' "$t" "${runs:-?}" "$corpus" "$findings"
  [ "$findings" -eq 0 ] || status=1
done
exit $status
