#!/usr/bin/env bash
# Deletes on every kind of file system people delete on, as root: ext4, xfs and
# btrfs on loop devices, tmpfs, an overlay (files of the lower layer, of the upper
# layer, and a large lower file that must not be copied up), FUSE (bindfs, which
# refuses the rename flags), a read-only bind mount and a full btrfs. Each case
# checks what the command printed and left: every listed file gone (or, read-only,
# every file kept and reported), no private .morva-* name left behind, and on the
# overlay nothing copied up. A short race of the running deletion runs on each
# writable one. Where the machine refuses a mount, one line says so and the rest
# goes on.
#
#   tests/fs/matrix.sh --morva build/morva [--trials N]
set -uo pipefail

morva=""
trials=30
while [ $# -gt 0 ]; do
  case "$1" in
  --morva) morva=$(realpath "$2"); shift 2 ;;
  --trials) trials=$2; shift 2 ;;
  *) echo "usage: $0 --morva PATH [--trials N]" >&2; exit 2 ;;
  esac
done
[ -x "$morva" ] || { echo "no command at '$morva'" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
race="$here/../race/race_delete.py"

work=$(mktemp -d /tmp/morva-fs-XXXXXX)
mounts=()
loops=()
cleanup() {
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || fusermount3 -u "${mounts[i]}" 2>/dev/null ||
      umount -l "${mounts[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { printf 'PASS %-28s %s\n' "$1" "$2"; }
fail() { printf 'FAIL %-28s %s\n' "$1" "$2"; failures=$((failures + 1)); }
skip() { printf 'SKIP %-28s %s\n' "$1" "$2"; }

# A small tree: 3 directories, 51 files.
make_tree() {
  local top=$1
  mkdir -p "$top/a/b" "$top/c"
  for i in $(seq 1 17); do
    echo "$i" >"$top/f$i.log"
    echo "$i" >"$top/a/g$i.log"
    echo "$i" >"$top/a/b/h$i.log"
  done
  echo keep >"$top/c/keep.txt"
}

# Files left below a directory, and private names among them.
count_logs() { find "$1" -name '*.log' | wc -l; }
count_private() { find "$1" -name '.morva-*' | wc -l; }

# Runs the deletion of every *.log below $2 and checks it took them all.
delete_all() {
  local name=$1 top=$2
  local out status
  out=$(cd "$top" && "$morva" '*.log' /S /O:S- /Quiet /Delete 2>&1)
  status=$?
  local left private
  left=$(count_logs "$top")
  private=$(count_private "$top")
  if [ "$status" -eq 0 ] && [ "$left" -eq 0 ] && [ "$private" -eq 0 ] && [ -f "$top/c/keep.txt" ]; then
    pass "$name" "51 of 51 deleted"
  else
    fail "$name" "status $status, $left left, $private private names: $(grep ERROR <<<"$out" | head -3)"
  fi
}

# race_on NAME DIR SCENARIOS [UNPROMISED]: races the deletion below DIR; a wrong
# deletion in SCENARIOS fails, the figures of UNPROMISED (what the manual says this
# file system cannot promise) are only shown.
race_on() {
  local name=$1 top=$2 promised=$3 unpromised=${4:-}
  [ "$trials" -gt 0 ] || return 0
  local result
  if result=$(TMPDIR="$top" python3 "$race" --morva "$morva" --trials "$trials" \
    --scenarios "$promised" 2>&1); then
    pass "$name race" "$(tail -n +2 <<<"$result" | tr -s ' \n' ' ')"
  else
    fail "$name race" "$(tail -n +2 <<<"$result" | tr -s ' \n' ' ')"
  fi
  if [ -n "$unpromised" ]; then
    result=$(TMPDIR="$top" python3 "$race" --morva "$morva" --trials "$trials" \
      --scenarios "$unpromised" 2>&1)
    printf 'INFO %-28s %s\n' "$name race" "not promised here: $(tail -n +2 <<<"$result" | tr -s ' \n' ' ')"
  fi
}

# mount_image FS SIZE_MB DIR: a new file system on a loop device; on failure, why
# is in $why.
why=""
mount_image() {
  local fs=$1 size=$2 dir=$3
  local image="$dir.img"
  command -v "mkfs.$fs" >/dev/null || { why="no mkfs.$fs"; return 1; }
  truncate -s "${size}M" "$image" || { why="no room for an image"; return 1; }
  why=$("mkfs.$fs" -q "$image" 2>&1 >/dev/null) || { why="mkfs.$fs: $why"; return 1; }
  mkdir -p "$dir"
  why=$(mount -o loop "$image" "$dir" 2>&1) || return 1
  mounts+=("$dir")
}

plain_file_system() {
  local fs=$1 dir="$work/$1"
  local why
  if [ "$fs" = tmpfs ]; then
    mkdir -p "$dir"
    why=$(mount -t tmpfs -o size=64m tmpfs "$dir" 2>&1) || { skip "$fs" "cannot mount here: $why"; return; }
    mounts+=("$dir")
  else
    local size=64
    [ "$fs" = xfs ] && size=320
    [ "$fs" = btrfs ] && size=128
    mount_image "$fs" "$size" "$dir" || { skip "$fs" "cannot mount here: $why"; return; }
  fi
  make_tree "$dir/t"
  delete_all "$fs" "$dir/t"
  race_on "$fs" "$dir" exchange,link,recreate
}

overlay() {
  local dir="$work/overlay"
  mkdir -p "$dir/lower" "$dir/upper" "$dir/work" "$dir/merged"
  make_tree "$dir/lower/t"
  # A large file of the lower layer: 1 GiB, mostly a hole, 16 MiB of data.
  truncate -s 1G "$dir/lower/t/big.log"
  dd if=/dev/urandom of="$dir/lower/t/big.log" bs=1M count=16 conv=notrunc status=none
  local why
  why=$(mount -t overlay overlay \
    -o "lowerdir=$dir/lower,upperdir=$dir/upper,workdir=$dir/work" "$dir/merged" 2>&1) ||
    { skip overlay "cannot mount here: $why"; return; }
  mounts+=("$dir/merged")
  # Files of the upper layer beside those of the lower one.
  for i in 1 2 3; do echo "$i" >"$dir/merged/t/c/upper$i.log"; done
  local out status
  out=$(cd "$dir/merged/t" && "$morva" '*.log' /S /O:S- /Quiet /Delete 2>&1)
  status=$?
  local left private upper
  left=$(count_logs "$dir/merged/t")
  private=$(count_private "$dir/merged")
  upper=$(du -sk "$dir/upper" | cut -f1)
  if [ "$status" -eq 0 ] && [ "$left" -eq 0 ] && [ "$private" -eq 0 ] && [ "$upper" -lt 1024 ]; then
    pass overlay "55 of 55 deleted, lower and upper, upper layer ${upper} KiB (no copy-up)"
  else
    fail overlay "status $status, $left left, $private private, upper ${upper} KiB: $(grep ERROR <<<"$out" | head -3)"
  fi
  # A rename would copy a lower file up: the check stands right before the unlink,
  # and a file exchanged in between those two calls is not told apart.
  race_on overlay "$dir/merged" link,recreate exchange
}

fuse() {
  local dir="$work/fuse"
  mkdir -p "$dir/source" "$dir/mnt"
  command -v bindfs >/dev/null || { skip fuse "no bindfs on this machine"; return; }
  [ -e /dev/fuse ] || { skip fuse "no /dev/fuse here"; return; }
  local why
  why=$(bindfs "$dir/source" "$dir/mnt" 2>&1) || { skip fuse "cannot mount here: $why"; return; }
  mounts+=("$dir/mnt")
  make_tree "$dir/mnt/t"
  delete_all "fuse (bindfs)" "$dir/mnt/t"
  # FUSE keeps no birth time: a file made anew in the inode of a listed one is
  # not told apart.
  race_on "fuse (bindfs)" "$dir/mnt" exchange,link recreate
  # Many files are in flight there: an interrupt (SIGTERM: a background job of a
  # script ignores SIGINT) finishes those in hand, hides
  # none, and ends the run by its signal.
  mkdir -p "$dir/mnt/many"
  (cd "$dir/source/many" && seq -f 'f%05g.log' 1 4000 | xargs touch)
  local status
  (
    cd "$dir/mnt/many" || exit 1
    "$morva" '*' /Quiet /Delete 2>"$work/interrupted.err" &
    child=$!
    for _ in $(seq 200); do
      grep -q deleting "$work/interrupted.err" 2>/dev/null && break
      sleep 0.01
    done
    kill -TERM "$child"
    wait "$child"
  )
  status=$?
  local left private
  left=$(count_logs "$dir/source/many")
  private=$(count_private "$dir/source")
  if [ "$status" -eq 143 ] && [ "$private" -eq 0 ] && [ "$left" -gt 0 ] && [ "$left" -lt 4000 ]; then
    pass "fuse (bindfs) interrupt" "ended by SIGTERM, $((4000 - left)) of 4000 deleted, none hidden"
  else
    fail "fuse (bindfs) interrupt" "status $status, $left of 4000 left, $private private names"
  fi
  # Under nohup the hangup of the terminal changes nothing, however many files are
  # in flight: every one is deleted.
  mkdir -p "$dir/mnt/hangup"
  (cd "$dir/source/hangup" && seq -f 'f%05g.log' 1 4000 | xargs touch)
  (
    cd "$dir/mnt/hangup" || exit 1
    nohup "$morva" '*' /Quiet /Delete >/dev/null 2>"$work/hangup.err" &
    child=$!
    for _ in $(seq 200); do
      grep -q deleting "$work/hangup.err" 2>/dev/null && break
      sleep 0.01
    done
    kill -HUP "$child"
    wait "$child"
  )
  status=$?
  left=$(count_logs "$dir/source/hangup")
  private=$(count_private "$dir/source/hangup")
  if [ "$status" -eq 0 ] && [ "$private" -eq 0 ] && [ "$left" -eq 0 ]; then
    pass "fuse (bindfs) nohup" "a hangup ignored, 4000 of 4000 deleted"
  else
    fail "fuse (bindfs) nohup" "status $status, $left of 4000 left, $private private names"
  fi
}

read_only() {
  local dir="$work/ro"
  mkdir -p "$dir/source" "$dir/mnt"
  make_tree "$dir/source/t"
  local why
  why=$(mount --bind -o ro "$dir/source" "$dir/mnt" 2>&1) ||
    { skip "read-only bind" "cannot mount here: $why"; return; }
  mounts+=("$dir/mnt")
  mount -o remount,bind,ro "$dir/mnt" 2>/dev/null
  local out status
  out=$(cd "$dir/mnt/t" && "$morva" '*.log' /S /Quiet /Delete 2>&1)
  status=$?
  local left reported
  left=$(count_logs "$dir/source/t")
  reported=$(grep -c 'ERROR: cannot delete -> .* (Read-only file system)' <<<"$out")
  if [ "$status" -eq 1 ] && [ "$left" -eq 51 ] && [ "$reported" -eq 51 ] &&
    [ "$(count_private "$dir/source")" -eq 0 ]; then
    pass "read-only bind" "51 of 51 kept, each reported"
  else
    fail "read-only bind" "status $status, $left kept, $reported reported"
  fi
}

full_btrfs() {
  local dir="$work/full"
  mount_image btrfs 128 "$dir" || { skip "full btrfs" "cannot mount here: $why"; return; }
  mkdir -p "$dir/t"
  # Small files until the disk refuses one more.
  python3 - "$dir/t" <<'EOF'
import os, sys
top = sys.argv[1]
i = 0
try:
    while True:
        with open(os.path.join(top, "f%06d.log" % i), "wb") as f:
            f.write(os.urandom(2000))
        i += 1
except OSError:
    pass
EOF
  local made
  made=$(count_logs "$dir/t")
  local out status
  out=$(cd "$dir/t" && "$morva" '*.log' /Quiet /Delete 2>&1)
  status=$?
  local left
  left=$(count_logs "$dir/t")
  if [ "$status" -eq 0 ] && [ "$left" -eq 0 ] && [ "$(count_private "$dir")" -eq 0 ]; then
    pass "full btrfs" "$made of $made deleted on a full disk"
  else
    fail "full btrfs" "status $status, $left of $made left: $(grep ERROR <<<"$out" | head -3)"
  fi
}

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP all: mounting needs root"
  exit 0
fi
for fs in ext4 xfs btrfs tmpfs; do plain_file_system "$fs"; done
overlay
fuse
read_only
full_btrfs
echo "$failures failed"
[ "$failures" -eq 0 ]
