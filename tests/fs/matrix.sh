#!/usr/bin/env bash
# Deletes on every kind of file system people delete on, as root: ext4, xfs and
# btrfs on loop devices, tmpfs, an overlay (files of the lower layer, of the upper
# layer, and a large lower file that must not be copied up), FUSE (bindfs, which
# refuses the rename flags), a network client (sshfs to an sshd of its own on a
# localhost port, with a throwaway key: files exchanged on the server, a dead
# mount), a read-only bind mount and a full btrfs. Each case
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
  # FUSE keeps no birth time; a file made anew differs in its size or last write.
  race_on "fuse (bindfs)" "$dir/mnt" exchange,link,recreate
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

# An sshd of our own on a free localhost port, with throwaway keys; its port in
# $ssh_port, the client's key in $ssh_key. On failure, why is in $why.
ssh_port=""
ssh_key=""
start_sshd() {
  local dir="$work/sshd"
  command -v sshfs >/dev/null || { why="no sshfs on this machine"; return 1; }
  [ -x /usr/sbin/sshd ] || { why="no sshd on this machine"; return 1; }
  mkdir -p "$dir" /run/sshd && chmod 700 "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$dir/key" ||
    { why="ssh-keygen failed"; return 1; }
  cp "$dir/key.pub" "$dir/authorized_keys"
  ssh_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$dir/sshd_config" <<EOC
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
EOC
  why=$(/usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log" 2>&1) || return 1
  ssh_key="$dir/key"
}
stop_sshd() {
  [ -f "$work/sshd/sshd.pid" ] && kill "$(cat "$work/sshd/sshd.pid")" 2>/dev/null
  return 0
}

# sshfs_mount SOURCE MOUNTPOINT: the source through sshfs to our sshd.
sshfs_mount() {
  mkdir -p "$2"
  why=$(sshfs -p "$ssh_port" -o "IdentityFile=$ssh_key,StrictHostKeyChecking=no" \
    -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "root@127.0.0.1:$1" "$2" 2>&1) || return 1
  mounts+=("$2")
}

network_client() {
  local dir="$work/sshfs"
  mkdir -p "$dir/source"
  start_sshd || { skip sshfs "cannot start an sshd here: $why"; return; }
  sshfs_mount "$dir/source" "$dir/mnt" || { skip sshfs "cannot mount here: $why"; stop_sshd; return; }
  make_tree "$dir/mnt/t"
  delete_all "sshfs" "$dir/mnt/t"
  # Path-based: the client numbers inodes by path and keeps no birth time, so a
  # file made anew is told by its size and last write. (The client cannot
  # exchange two names at once.)
  race_on "sshfs" "$dir/mnt" link,recreate
  # Files exchanged on the server while the command waits to write its listing
  # (its output pipe full): each listed name then holds an unlisted file of
  # another size, which must stay.
  local result
  result=$(python3 - "$morva" "$dir/source/x" "$dir/mnt/x" <<'EOF'
import ctypes, os, subprocess, sys, time
morva, server, client = sys.argv[1:4]
os.makedirs(server)
for i in range(300):
    with open(os.path.join(server, "a%03d.log" % i), "w") as f:
        f.write("listed")
    with open(os.path.join(server, "keep%03d.txt" % i), "w") as f:
        f.write("not listed, and longer")
for i in range(3000):
    open(os.path.join(server, "filler%05d.log" % i), "w").close()
child = subprocess.Popen([morva, "*.log", "/O:N", "/Delete"], cwd=client,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
time.sleep(2)  # gathered, and stopped at its full output pipe
libc = ctypes.CDLL(None, use_errno=True)
for i in range(300):
    a = os.path.join(server, "a%03d.log" % i).encode()
    k = os.path.join(server, "keep%03d.txt" % i).encode()
    libc.renameat2(-100, a, -100, k, 2)
out, err = child.communicate()
def unlisted_at(i):
    path = os.path.join(server, "a%03d.log" % i)
    return os.path.exists(path) and open(path).read().startswith("not")
kept = sum(1 for i in range(300) if unlisted_at(i))
reported = err.decode(errors="replace").count("changed since it was listed")
print(kept, reported, child.returncode)
EOF
  )
  local kept reported status
  read -r kept reported status <<<"$result"
  if [ "${kept:-0}" -eq 300 ] && [ "${reported:-0}" -eq 300 ] && [ "${status:-0}" -eq 1 ]; then
    pass "sshfs exchanged on server" "300 of 300 unlisted files kept, each reported"
  else
    fail "sshfs exchanged on server" "kept, reported, status: $result"
  fi
  # A dead mount inside the tree: its client gone, every request on it fails with
  # ENOTCONN. It is reported by name, and the rest gathered and deleted.
  mkdir -p "$dir/tree/sub" "$dir/gone"
  echo 1 >"$dir/tree/a.log"
  echo 1 >"$dir/tree/sub/b.log"
  echo 1 >"$dir/gone/c.log"
  if sshfs_mount "$dir/gone" "$dir/tree/dead"; then
    pkill -KILL -f "sshfs.*$dir/tree/dead" 2>/dev/null
    sleep 0.3
    local out
    out=$(cd "$dir/tree" && "$morva" '*.log' /S /Quiet /Delete 2>&1)
    status=$?
    if [ "$status" -eq 1 ] &&
      grep -qF 'ERROR: cannot search -> .\dead (Transport endpoint is not connected)' <<<"$out" &&
      [ ! -e "$dir/tree/a.log" ] && [ ! -e "$dir/tree/sub/b.log" ] && [ -e "$dir/gone/c.log" ]; then
      pass "sshfs dead mount" "reported by name, the rest deleted"
    else
      fail "sshfs dead mount" "status $status: $(head -c 300 <<<"$out")"
    fi
    umount -l "$dir/tree/dead" 2>/dev/null
  else
    skip "sshfs dead mount" "cannot mount here: $why"
  fi
  stop_sshd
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

# A memory cgroup of $1 MiB, v2 or v1, in $group; on failure, why is in $why.
group=""
make_group() {
  if grep -qw memory /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null; then
    group=/sys/fs/cgroup/morva-matrix-$$
    mkdir -p "$group" && echo $(($1 * 1048576)) >"$group/memory.max" && return 0
  elif [ -w /sys/fs/cgroup/memory ]; then
    group=/sys/fs/cgroup/memory/morva-matrix-$$
    mkdir -p "$group" && echo $(($1 * 1048576)) >"$group/memory.limit_in_bytes" && return 0
  fi
  why="no writable memory cgroup controller"
  group=""
  return 1
}
# Runs a command in the group.
in_group() { bash -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group" "$@"; }

# A list too large for its memory cgroup is kept in runs in a scratch file in
# TMPDIR: on FUSE, which cannot make a file without a name, one whose name is
# removed at once; the listing is the same bytes, and nothing is left in TMPDIR,
# also after a kill -9 in the middle of the deletion. On a full tmpfs the run says
# why and deletes nothing.
spilled_list() {
  local dir="$work/spill"
  make_group 12 || { skip "list on disk" "cannot make a memory cgroup here: $why"; return; }
  mkdir -p "$dir/t" "$dir/fuse-source" "$dir/fuse" "$dir/full" "$dir/tmp"
  python3 -c '
import os, sys
top = sys.argv[1]
for d in range(200):
    os.makedirs(os.path.join(top, "d%03d" % d))
    for i in range(300):
        with open(os.path.join(top, "d%03d" % d, "file-%05d.log" % (i * 7919 % 300)), "wb") as f:
            f.truncate(i * 37 % 2000)
' "$dir/t"
  local reference
  reference=$(cd "$dir/t" && "$morva" '*' /S /O:S-,N 2>/dev/null | md5sum)
  local out status
  if bindfs "$dir/fuse-source" "$dir/fuse" 2>/dev/null; then
    mounts+=("$dir/fuse")
    out=$(cd "$dir/t" && TMPDIR="$dir/fuse" in_group "$morva" '*' /S /O:S-,N 2>/dev/null | md5sum)
    if [ "$out" = "$reference" ] && [ -z "$(ls -A "$dir/fuse-source")" ]; then
      pass "list on disk, fuse tmp" "60000 files in 12 MiB: the same listing, nothing left"
    else
      fail "list on disk, fuse tmp" "listing the same: $([ "$out" = "$reference" ] && echo yes || echo no), left: $(ls -A "$dir/fuse-source" | head -3)"
    fi
  else
    skip "list on disk, fuse tmp" "bindfs cannot mount here"
  fi
  if mount -t tmpfs -o size=64k tmpfs "$dir/full" 2>/dev/null; then
    mounts+=("$dir/full")
    dd if=/dev/zero of="$dir/full/fill" bs=4k 2>/dev/null
    out=$(cd "$dir/t" && TMPDIR="$dir/full" in_group "$morva" '*' /S /O:S /Delete 2>&1)
    status=$?
    if [ "$status" -eq 1 ] && grep -q "^ERROR: cannot write -> $dir/full (No space left on device)" <<<"$out" &&
      [ "$(count_logs "$dir/t")" -eq 60000 ]; then
      pass "list on disk, full tmp" "reported, 60000 of 60000 kept"
    else
      fail "list on disk, full tmp" "status $status, $(count_logs "$dir/t") kept: $(grep ERROR <<<"$out" | head -2)"
    fi
  else
    skip "list on disk, full tmp" "tmpfs cannot mount here"
  fi
  (cd "$dir/t" && TMPDIR="$dir/tmp" exec bash -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' \
    "$group" "$morva" '*' /S /O:S /Delete >/dev/null 2>"$dir/killed.err") &
  local pid=$!
  for _ in $(seq 200); do grep -q deleting "$dir/killed.err" && break; sleep 0.05; done
  sleep 0.2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  local killed_left
  killed_left=$(count_logs "$dir/t")
  out=$(cd "$dir/t" && TMPDIR="$dir/tmp" in_group "$morva" '*' /S /O:S /Delete 2>&1)
  status=$?
  # The kill may land between a file's rename and its removal: that one file (a
  # local disk deletes one at a time) stays under its private name, as the manual
  # says of kill -9.
  local private
  private=$(count_private "$dir/t")
  if [ -z "$(ls -A "$dir/tmp")" ] && [ "$status" -eq 0 ] && [ "$(count_logs "$dir/t")" -eq 0 ] &&
    [ "$private" -le 1 ]; then
    pass "list on disk, kill -9" "$killed_left of 60000 left by the kill, nothing in TMPDIR; then all deleted ($private aside)"
  else
    fail "list on disk, kill -9" "status $status, in TMPDIR: $(ls -A "$dir/tmp" | head -3), $(count_logs "$dir/t") left, $private aside"
  fi
  rmdir "$group" 2>/dev/null
}

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP all: mounting needs root"
  exit 0
fi
for fs in ext4 xfs btrfs tmpfs; do plain_file_system "$fs"; done
overlay
fuse
network_client
read_only
full_btrfs
spilled_list
echo "$failures failed"
[ "$failures" -eq 0 ]
