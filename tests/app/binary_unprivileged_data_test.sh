#!/usr/bin/env bash
# An installation that an ordinary user cannot write, run as that user
# (`nobody`; root ignores permission bits, so the test needs root to switch):
#  1. a read-only data folder (files 0444, folders 0555) is copied into the
#     per-user folder, and the copy can be saved: the close exits 0;
#  2. a writable data folder in a program folder that takes no new file
#     (so no data.lock): the per-user folder is used, not "already running".
set -euo pipefail
binary="$1"
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root to run as nobody"; exit 77; fi
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failures=()

# Prepares $work/$1: the program, a data folder with a state file and an
# export in a subfolder, and a home for nobody.
prepare() {
  local root="$work/$1"
  mkdir -p "$root/app/data/exports" "$root/home"
  cp "$binary" "$root/app/program"
  python3 - "$root/app/data/config.json" <<'PY'
import json, sys
sites = [{"name": f"Kept {i}", "signup_url": f"https://k{i}.test/join"} for i in range(50)]
json.dump({"profile": {"site_name": "Unprivileged Brand"}, "sites": sites}, open(sys.argv[1], "w"))
PY
  echo "name,url" > "$root/app/data/exports/sites.csv"
  chown -R nobody "$root/home"
  chmod 700 "$root/home"
  chmod 755 "$root"
}

# Runs the program as nobody, lets it start, ends it with SIGTERM (which
# saves); prints the exit status.
run_as_nobody() {
  local root="$work/$1" status=0
  HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_RUNTIME_DIR="$root/home" QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$root/app/program" \
    >"$root/stdout" 2>"$root/stderr" &
  local pid=$!
  # Started once its data folder is in place (or it has given up); a busy
  # machine may take a while to load the program.
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    grep -qi "already running" "$root/stderr" && break
    find "$root/home/.local/share" -path '*/data/config.json' 2>/dev/null | grep -q . && break
    sleep 0.1
  done
  sleep 2
  kill -TERM "$pid" 2>/dev/null || true
  # A program stuck at a message box is stopped, and fails the test.
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  echo "$status"
}

# The per-user copy holds the state, and a change made there is saved.
check_copy() {
  local root="$work/$1" moved
  moved=$(find "$root/home/.local/share" -path '*/data/config.json' 2>/dev/null | head -n 1 || true)
  if [ -z "$moved" ]; then failures+=("$1: no state file in the per-user folder"); return; fi
  python3 - "$moved" <<'PY' || failures+=("$1: the per-user state file lost data")
import json, sys
c = json.load(open(sys.argv[1]))
assert c["profile"]["site_name"] == "Unprivileged Brand", c["profile"]
assert len(c["sites"]) == 50, len(c["sites"])
PY
  local data
  data=$(dirname "$moved")
  if [ -n "$(find "$data" ! -perm -u+w)" ]; then
    failures+=("$1: the copy is not writable: $(find "$data" ! -perm -u+w | tr '\n' ' ')")
  fi
  if [ ! -f "$data/exports/sites.csv" ]; then failures+=("$1: the export was not copied"); fi
  if grep -qi "already running" "$root/stderr"; then failures+=("$1: said already running"); fi
}

prepare read_only
find "$work/read_only/app/data" -type f -exec chmod 0444 {} +
find "$work/read_only/app" -type d -exec chmod 0555 {} +
chmod 0555 "$work/read_only/app/program"
status=$(run_as_nobody read_only)
[ "$status" -eq 0 ] || failures+=("read_only: exit status $status, not 0: $(cat "$work/read_only/stderr")")
check_copy read_only

prepare no_lock
chmod -R a+rwX "$work/no_lock/app/data"
chmod 0555 "$work/no_lock/app"
status=$(run_as_nobody no_lock)
[ "$status" -eq 0 ] || failures+=("no_lock: exit status $status, not 0: $(cat "$work/no_lock/stderr")")
check_copy no_lock
if [ -e "$work/no_lock/app/data.lock" ]; then failures+=("no_lock: a lock file appeared"); fi

if [ "${#failures[@]}" -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "ok: an unwritable installation runs from a writable per-user copy"
