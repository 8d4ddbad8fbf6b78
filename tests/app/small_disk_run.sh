#!/bin/sh
# Runs a command with TMPDIR on a small file system of its own, in a mount
# namespace, so that a test can fill the disk without touching the machine's.
# QUORVIK_SMALL_DISK names the folder.
set -eu
if [ "$(id -u)" -eq 0 ]; then userns=""; else userns="--map-root-user"; fi
# shellcheck disable=SC2086
exec unshare $userns --mount --propagation private -- sh -c '
    disk=$(mktemp -d)
    mount -t tmpfs -o size=8m tmpfs "$disk"
    TMPDIR="$disk" QUORVIK_SMALL_DISK="$disk" exec "$@"' small-disk "$@"
