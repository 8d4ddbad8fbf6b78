#!/bin/sh
# Runs a command inside a new network namespace that has only loopback, so
# that nothing it starts can reach beyond this machine. Root gets a plain
# network namespace; other users get one inside a user namespace.
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [args...]" >&2
    exit 2
fi
if [ "$(id -u)" -eq 0 ]; then
    userns=""
else
    userns="--map-root-user"
fi
PATH="$PATH:/usr/sbin:/sbin"
export PATH
# shellcheck disable=SC2086
exec unshare $userns --net -- sh -c 'ip link set lo up && exec "$@"' netns-run "$@"
