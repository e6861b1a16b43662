#!/usr/bin/env bash
# Runs a test program as the unprivileged user nobody (65534) when started as
# root, which is how CI runs everything else: there a job's user namespace
# gets the full identity map, never the single-id map every ordinary user's
# daemon makes.
#
# usage: run-unprivileged.sh FOLDER... -- PROGRAM [ARGUMENT...]
#
# Each FOLDER (the source and the build tree) must be reachable for nobody,
# as their paths are compiled into the programs. Where a folder above one is
# closed to others (a clone under /root), a private mount namespace lays a
# tmpfs over the top-most closed folder that holds only the way down to the
# tree, the tree bound back in place. /tmp is a fresh tmpfs there too, in
# which nobody's HOME, XDG_RUNTIME_DIR and TMPDIR are its own (0700), TMPDIR
# short enough that a socket in a test's folder under it fits sun_path.
#
# Exits 77 (skipped) when not root: an ordinary run is unprivileged already.
set -euo pipefail
user=65534
as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)

if [ "${1:-}" != --inside ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "run-unprivileged: not root, so the ordinary run is already unprivileged"
    exit 77
  fi
  exec unshare --mount --propagation private bash "$0" --inside "$@"
fi
shift

trees=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  trees+=("$(realpath -e "$1")")
  shift
done
if [ "${1:-}" != -- ] || [ $# -lt 2 ]; then
  echo "usage: $0 FOLDER... -- PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
shift

# The top-most folder on the way to $1 that nobody cannot pass, if any.
closed_above() {
  local path="" part
  local IFS=/
  for part in $1; do
    [ -n "$part" ] || continue
    path="$path/$part"
    if ! "${as_user[@]}" test -x "$path"; then
      echo "$path"
      return
    fi
  done
}

# /tmp always; then every closed folder that /tmp does not hold.
covers=(/tmp)
for tree in "${trees[@]}"; do
  closed=$(closed_above "$tree")
  [ -n "$closed" ] || continue
  [[ "$closed/" == /tmp/* ]] && continue
  if [[ /tmp/ == "$closed"/* ]]; then
    echo "run-unprivileged: $closed, above /tmp, is closed to others" >&2
    exit 1
  fi
  [[ " ${covers[*]} " == *" $closed "* ]] || covers+=("$closed")
done

# Each tree held open, to be bound back once its way is covered; a tree
# inside another comes with it.
declare -A held
for tree in "${trees[@]}"; do
  inside=""
  for other in "${trees[@]}"; do
    [ "$other" != "$tree" ] && [[ "$tree/" == "$other/"* ]] && inside=1
  done
  [ -n "$inside" ] && continue
  exec {fd}<"$tree"
  held[$tree]=$fd
done

umask 022
for cover in "${covers[@]}"; do
  if [ "$cover" = /tmp ]; then
    mount -t tmpfs -o mode=1777 tmpfs /tmp
  else
    mount -t tmpfs -o mode=0755 tmpfs "$cover"
  fi
done
for tree in "${!held[@]}"; do
  for cover in "${covers[@]}"; do
    if [[ "$tree/" == "$cover/"* ]]; then
      mkdir -p "$tree"
      # Not canonicalised: by its path the tree is now the empty folder.
      mount --no-canonicalize --rbind "/proc/self/fd/${held[$tree]}" "$tree"
      break
    fi
  done
done
for fd in "${held[@]}"; do
  exec {fd}<&-
done
for tree in "${trees[@]}"; do
  "${as_user[@]}" test -x "$tree" -a -r "$tree" ||
    { echo "run-unprivileged: $tree stays closed to others (its own mode?)" >&2; exit 1; }
done

# The user's own folders.
for folder in /tmp/home /tmp/run /tmp/t; do
  mkdir -m 0700 "$folder"
  chown "$user:$user" "$folder"
done
cd /tmp/t

# A clear environment, but for what the sanitizers and the test program's
# options read, and the mark of a run beside busy loops, which the tests'
# spans of real time heed.
pass=()
for name in $(compgen -e); do
  case "$name" in
    ASAN_OPTIONS | UBSAN_OPTIONS | LSAN_OPTIONS | GTEST_* | VANTOR_UNDER_LOAD) pass+=("$name=${!name}") ;;
  esac
done
exec "${as_user[@]}" -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run \
  TMPDIR=/tmp/t USER=nobody LOGNAME=nobody LANG=C.UTF-8 VANTOR_TEST_UID="$user" "${pass[@]}" "$@"
