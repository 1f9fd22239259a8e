#!/usr/bin/env bash
# small-disk.sh mount|unmount DIR: a 64 KB tmpfs at DIR for the tests that save
# onto a full disk (ctest runs it around them as the fixture SmallDisk).
# Mounting needs root: without it the script says so and succeeds, and those
# tests skip with the reason.
set -u
action=${1:-} dir=${2:-}
if [ -z "$dir" ] || { [ "$action" != mount ] && [ "$action" != unmount ]; }; then
  echo "usage: small-disk.sh mount|unmount DIR" >&2
  exit 2
fi
unmount() {
  if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || umount -l "$dir"; fi
}
unmount  # a mount left behind by an interrupted run
if [ "$action" = mount ]; then
  mkdir -p "$dir"
  if [ "$(id -u)" -ne 0 ]; then
    echo "small-disk: not root, so no 64 KB disk at $dir: the full-disk tests skip"
  elif ! mount -t tmpfs -o size=64k,mode=1777 tmpfs "$dir"; then
    echo "small-disk: cannot mount a tmpfs at $dir: the full-disk tests skip"
  fi
fi
exit 0
