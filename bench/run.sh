#!/usr/bin/env bash
# Times morva on a large tree beside GNU find piped into sort and, when its source
# is at hand, the floor (the least work that lists such a tree), and prints medians,
# ratios, peak memory and system calls per file.
#
#   bench/run.sh [--tree DIR] [--size 1m|100k|flat] [--runs N] [--cold]
#   bench/run.sh --smoke        a tiny tree, one run of each command (CI)
#   bench/run.sh --latency US [--runs N] [--smoke]
#   bench/run.sh --memory MB [--size 1m|100k] [--runs N]
#
# --memory runs the tree's sorted listing in a memory cgroup of MB mebibytes (as
# root; cgroup v2 or v1's memory controller), beside the same listing unlimited,
# in alternating pairs, and find | sort in the same cgroup; it prints the median
# times, the peak RSS, the budget a run learns in that cgroup and whether the two
# listings are the same bytes. Where no memory cgroup can be made it says so in
# one line and stops.
#
# --latency mounts the 20,000-file tree of ../shared/bench/latfs/mktree.py through
# latfs, a FUSE file system that answers each request after US microseconds as a
# network share does, and times the listing beside floor -j 64 -s, find | sort and
# fd -j16 (where installed), then the deletion of its dir00 and of one directory
# of 2,000 files beside find -delete, with the daemon's counts of requests in
# flight. It needs root, /dev/fuse, fuse3,
# libfuse3-dev and pkg-config; where FUSE cannot be mounted it says so and stops.
# With --smoke each runs once and find | sort is left out.
#
# --cold drops the page cache before every run (root only; without the right the
# script says so and measures with a warm cache). --size flat is one directory of
# a million files.
#
# The tree is built once and reused. With ../shared/bench/gen_tree.py beside the
# project the reference trees are built with it, else with bench/make_tree.py.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$(pwd)

size=1m
runs=10
tree=""
smoke=0
cold=0
latency=""
memory=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tree) tree=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --cold) cold=1; shift ;;
    --latency) latency=$2; shift 2 ;;
    --memory) memory=$2; shift 2 ;;
    *) echo "usage: bench/run.sh [--tree DIR] [--size 1m|100k|flat] [--runs N] [--cold] [--smoke] [--latency US] [--memory MB]" >&2
       exit 2 ;;
  esac
done
prepare=true
if [ $cold -eq 1 ]; then
  if sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
    prepare='sync; echo 3 > /proc/sys/vm/drop_caches'
    echo "cold cache: the page cache is dropped before every run"
  else
    echo "cold cache: not permitted here (dropping the page cache needs root); the cache stays warm"
    cold=0
  fi
fi

shared=${MORVA_SHARED_BENCH:-$project/../shared/bench}
build=$project/build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVA_TESTS=OFF >/dev/null
cmake --build "$build" --target morva memory_budget -j2 >/dev/null
morva=$build/morva
floor=""
if [ -f "$shared/floor.cc" ]; then
  [ "$build/floor" -nt "$shared/floor.cc" ] ||
    g++ -O2 -std=c++17 -pthread -o "$build/floor" "$shared/floor.cc"
  floor=$build/floor
fi

if [ -n "$latency" ]; then
  latfs=$shared/latfs/latfs.sh
  [ -f "$latfs" ] || { echo "latency: no $latfs here; nothing measured"; exit 0; }
  if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ] || ! command -v fusermount3 >/dev/null ||
    ! pkg-config --exists fuse3 2>/dev/null; then
    echo "latency: FUSE cannot be mounted here (needs root, /dev/fuse, fuse3, libfuse3-dev, pkg-config); nothing measured"
    exit 0
  fi
  source_tree=/tmp/morva-bench-latency-src
  mount_point=/tmp/morva-bench-latency
  [ -d "$source_tree/dir00" ] || python3 "$shared/latfs/mktree.py" "$source_tree"
  [ -d "$source_tree.dir00" ] || cp -a "$source_tree/dir00" "$source_tree.dir00"
  # dir00 is put back between runs with latfs unmounted: latfs keeps its inodes by
  # device and inode number with the path it found them at, and a tree changed behind
  # its back (new files in reused inode numbers) would be answered from stale paths.
  remount() {
    cd /
    if mountpoint -q "$mount_point"; then bash "$latfs" unmount "$mount_point" >/dev/null; fi
    rm -rf "$source_tree/dir00" && cp -a "$source_tree.dir00" "$source_tree/dir00"
    bash "$latfs" mount "$source_tree" "$mount_point" "$latency" >/dev/null 2>&1 </dev/null ||
      { echo "latency: latfs would not mount here; nothing measured"; exit 0; }
    cd "$mount_point"
  }
  trap 'cd /; bash "$latfs" unmount "$mount_point" >/dev/null 2>&1 || true' EXIT
  remount
  stats() { bash "$latfs" stats "$stats_point" | sed -n '2,4p' | sed 's/^/    /'; }
  stats_point=$mount_point
  timed() {  # name, command: one timed run, then the daemon's counts for it
    bash "$latfs" stats "$stats_point" >/dev/null
    local start end
    local status=0
    start=$(date +%s.%N)
    bash -c "$2" >/dev/null 2>/tmp/morva-bench-latency.err || status=$?
    end=$(date +%s.%N)
    printf '%-40s %8.3f s\n' "$1" "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')"
    [ "$status" -eq 0 ] || { echo "    exit status $status:"; grep ERROR /tmp/morva-bench-latency.err | head -5; }
    stats
  }
  echo "latfs, $latency us a request, $(find "$source_tree" -type f | wc -l) files"
  [ $smoke -eq 1 ] && runs=1
  list=("$morva '*' /S /O:S-,N")
  [ -n "$floor" ] && list+=("$floor -j 64 -s .")
  command -v fd >/dev/null && list+=("fd -j16 -t f -l . .")
  [ $smoke -eq 0 ] && list+=("find . -type f -printf '%T+ %A+ %s %p\n' | sort -t ' ' -k3,3nr -k4")
  if command -v hyperfine >/dev/null && [ $smoke -eq 0 ]; then
    hyperfine --warmup 1 --runs "$runs" "${list[@]}" 2>&1 | grep -E '^Benchmark|Time \(mean' || true
  fi
  for c in "${list[@]}"; do timed "${c:0:40}" "$c"; done
  echo "deleting dir00 ($(find "$source_tree.dir00" -type f | wc -l) files):"
  remount
  timed "morva '*' /S /Quiet /Delete" "cd dir00 && $morva '*' /S /Quiet /Delete"
  left=$(find "$source_tree/dir00" -type f | wc -l)
  echo "    files left: $left"
  remount
  timed "find -type f -delete" "cd dir00 && find . -type f -delete"
  remount
  # One directory of 2,000 files, on a mount of its own: its renames and unlinks
  # take turns in the kernel, whatever the threads.
  flat_source=/tmp/morva-bench-latency-flat-src
  flat_point=/tmp/morva-bench-latency-flat
  remount_flat() {
    cd /
    if mountpoint -q "$flat_point"; then bash "$latfs" unmount "$flat_point" >/dev/null; fi
    rm -rf "$flat_source" && mkdir -p "$flat_source/flat"
    (cd "$flat_source/flat" && seq -f 'file%05g.dat' 1 2000 | xargs touch)
    bash "$latfs" mount "$flat_source" "$flat_point" "$latency" >/dev/null 2>&1 </dev/null ||
      { echo "latency: latfs would not mount a second time here"; exit 0; }
    cd "$flat_point"
  }
  trap 'cd /; bash "$latfs" unmount "$mount_point" >/dev/null 2>&1 || true
        bash "$latfs" unmount "$flat_point" >/dev/null 2>&1 || true' EXIT
  stats_point=$flat_point
  echo "deleting one directory of 2000 files:"
  remount_flat
  timed "morva '*' /Quiet /Delete" "cd flat && $morva '*' /Quiet /Delete"
  flat_left=$(find "$flat_source/flat" -type f | wc -l)
  echo "    files left: $flat_left"
  remount_flat
  timed "find -type f -delete" "cd flat && find . -type f -delete"
  cd /
  bash "$latfs" unmount "$flat_point" >/dev/null
  [ "$left" -eq 0 ] && [ "$flat_left" -eq 0 ]
  exit
fi

if [ $smoke -eq 1 ]; then
  tree=$(mktemp -d /tmp/morva-bench-smoke-XXXXXX)
  trap 'rm -rf "$tree"' EXIT
  rmdir "$tree"
  python3 bench/make_tree.py "$tree" --fanout 3,3 --files 20 >/dev/null
  runs=1
elif [ -z "$tree" ]; then
  tree=/tmp/morva-bench-$size
fi
if [ ! -d "$tree" ]; then
  echo "building the tree $tree ..."
  if [ -f "$shared/gen_tree.py" ] && [[ "$tree" == /tmp/* ]]; then
    case $size in
      1m) python3 "$shared/gen_tree.py" "$tree" --fanout 10,10,10,9 --mean-files 89 \
            --big-dirs 10 --big-size 10000 --seed 1 >/dev/null ;;
      100k) python3 "$shared/gen_tree.py" "$tree" --fanout 10,10,10 --mean-files 81 \
            --big-dirs 2 --big-size 5000 --seed 100 >/dev/null ;;
      flat) python3 bench/make_tree.py "$tree" --flat 1000000 ;;
    esac
  else
    case $size in
      1m) python3 bench/make_tree.py "$tree" --fanout 10,10,10,10 --files 90 ;;
      100k) python3 bench/make_tree.py "$tree" --fanout 10,10,10 --files 90 ;;
      flat) python3 bench/make_tree.py "$tree" --flat 1000000 ;;
    esac
  fi
fi

cd "$tree"
"$morva" '*' /S /Quiet >/dev/null 2>&1  # warms the cache
files=$("$morva" '*' /S 2>/dev/null | tail -n 1 | awk '{print $1}')
echo "tree: $tree ($files files listed by morva)"

if [ -n "$memory" ]; then
  # A memory cgroup of its own: v2 where the memory controller is enabled for the
  # groups below the root, else v1's.
  group=""
  if [ "$(id -u)" -eq 0 ] && grep -qw memory /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null; then
    group=/sys/fs/cgroup/morva-bench-$$
    mkdir "$group" && echo $((memory * 1048576)) >"$group/memory.max" &&
      { echo 0 >"$group/memory.swap.max" 2>/dev/null || true; } || group=""
  elif [ "$(id -u)" -eq 0 ] && [ -w /sys/fs/cgroup/memory ]; then
    group=/sys/fs/cgroup/memory/morva-bench-$$
    mkdir "$group" && echo $((memory * 1048576)) >"$group/memory.limit_in_bytes" || group=""
  fi
  if [ -z "$group" ]; then
    echo "memory: no memory cgroup can be made here (needs root and a writable memory controller); nothing measured"
    exit 0
  fi
  trap 'rmdir "$group" 2>/dev/null || true' EXIT
  # A command put in the group before it starts.
  inside=(bash -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group")
  measure() {  # label, output file, command...: one run; seconds, peak KB and exit status
    local label=$1 out=$2; shift 2
    local start end status=0
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o /tmp/morva-bench-peak "$@" >"$out" 2>/dev/null || status=$?
    end=$(date +%s.%N)
    echo "$label $(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') $(tail -n 1 /tmp/morva-bench-peak) $status"
  }
  listing=(/S /O:S-,N)
  echo "memory cgroup of $memory MiB: a run there learns a budget of $("${inside[@]}" "$build/memory_budget" | awk '{printf "%.1f MiB", $1 / 1048576}')"
  samples=$(mktemp)
  for _ in $(seq "$runs"); do
    measure unlimited /tmp/morva-bench-unlimited.txt "$morva" '*' "${listing[@]}" >>"$samples"
    measure limited /tmp/morva-bench-limited.txt "${inside[@]}" "$morva" '*' "${listing[@]}" >>"$samples"
  done
  measure find /dev/null "${inside[@]}" bash -c "find . -type f -printf '%T+ %A+ %s %p\n' | sort -t ' ' -k3,3nr -k4" >>"$samples"
  python3 - "$samples" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
names = {"unlimited": "morva '*' /S /O:S-,N", "limited": "the same in the cgroup",
         "find": "find | sort in the cgroup"}
print(f"{'command':40} {'median s':>10} {'peak KB':>10} {'status':>8}")
median = {}
for label, name in names.items():
    mine = [r for r in rows if r[0] == label]
    median[label] = statistics.median(float(r[1]) for r in mine)
    status = next((r[3] for r in mine if r[3] != "0"), "0")
    print(f"{name:40} {median[label]:10.3f} {max(int(r[2]) for r in mine):10d} {status:>8}")
print(f"limited / unlimited: {median['limited'] / median['unlimited']:.2f}")
PY
  rm -f "$samples"
  if cmp -s /tmp/morva-bench-unlimited.txt /tmp/morva-bench-limited.txt; then
    echo "cmp: the listings are the same bytes"
  else
    echo "cmp: the listings differ"
    exit 1
  fi
  exit 0
fi

names=(); commands=()
add() { names+=("$1"); commands+=("$2"); }
add "morva '*' /S /O:S-,N" "$morva '*' /S /O:S-,N"
[ -n "$floor" ] && add "floor -s" "$floor -s $tree"
[ -n "$floor" ] && add "floor -j2 -s" "$floor -j 2 -s $tree"
add "morva '*' /S" "$morva '*' /S"
[ -n "$floor" ] && add "floor" "$floor $tree"
add "morva '*' /S /Filter=S,GT,1000,LW,LT,20100101" "$morva '*' /S /Filter=S,GT,1000,LW,LT,20100101"
add "morva '*' /S /O:LW-,C,N-" "$morva '*' /S /O:LW-,C,N-"
add "find | sort" "find . -type f -printf '%T+ %A+ %s %p\n' | sort -t ' ' -k3,3nr -k4"

results=$(mktemp)
if command -v hyperfine >/dev/null && [ $smoke -eq 0 ]; then
  args=()
  for c in "${commands[@]}"; do args+=("$c"); done
  warmup=1
  [ $cold -eq 1 ] && warmup=0
  hyperfine --warmup $warmup --runs "$runs" --prepare "$prepare" --export-json "$results" \
    "${args[@]}" >/dev/null 2>&1
  medians=$(python3 -c 'import json,sys; print("\n".join(str(r["median"]) for r in json.load(open(sys.argv[1]))["results"]))' "$results")
else
  medians=""
  for c in "${commands[@]}"; do
    bash -c "$prepare"
    start=$(date +%s.%N)
    bash -c "$c" >/dev/null 2>&1 || { echo "failed: $c" >&2; exit 1; }
    medians+="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')"$'\n'
  done
fi
rm -f "$results"

mapfile -t times <<<"$medians"
reference=""
for i in "${!names[@]}"; do [ "${names[$i]}" = "floor -s" ] && reference=${times[$i]}; done
printf '\n%-48s %10s %12s\n' "command" "median s" "/ floor -s"
for i in "${!names[@]}"; do
  ratio="-"
  [ -n "$reference" ] && ratio=$(awk -v t="${times[$i]}" -v r="$reference" 'BEGIN {printf "%.2f", t / r}')
  printf '%-48s %10.3f %12s\n' "${names[$i]}" "${times[$i]}" "$ratio"
done

peak() { /usr/bin/time -f %M "$@" >/dev/null 2>/tmp/morva-bench-rss || true; tail -n 1 /tmp/morva-bench-rss; }
if [ -x /usr/bin/time ]; then
  echo
  echo "peak RSS, morva '*' /S /O:S-,N: $(peak "$morva" '*' /S /O:S-,N) KB"
  [ -n "$floor" ] && echo "peak RSS, floor -s:             $(peak "$floor" -s "$tree") KB"
fi
if command -v strace >/dev/null; then
  strace -f -c -o /tmp/morva-bench-strace "$morva" '*' /S >/dev/null 2>&1
  calls=$(awk '$NF == "total" {print $4}' /tmp/morva-bench-strace)
  echo "system calls per file, morva '*' /S: $(awk -v c="$calls" -v f="$files" 'BEGIN {printf "%.3f", c / f}') ($calls calls)"
fi
