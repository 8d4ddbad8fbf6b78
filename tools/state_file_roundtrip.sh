#!/usr/bin/env bash
# Starts two builds of the program on copies of one data folder, closes each
# with SIGTERM, and compares what they wrote byte for byte. Use it to show
# that a change leaves the state file alone:
#   tools/state_file_roundtrip.sh OLD_BINARY NEW_BINARY [DATA_FOLDER]
# Without DATA_FOLDER a varied folder without passwords is made here.
set -euo pipefail
old="$1"
new="$2"
source_data="${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$source_data" ]; then
  source_data="$work/source"
  mkdir -p "$source_data"
  python3 - "$source_data" <<'PY'
import json, sys
d = sys.argv[1]
sites = [{"name": f"Site {i} \u00e9\u6f22", "signup_url": f"https://s{i}.test/join?a=1&b=2",
          "status": ["Queued", "Verified", "Failed", "Skipped", "Needs Follow-Up"][i % 5],
          "notes": "line1\nline2 \"q\" \\ \t", "backlink_verified": i % 3 == 0,
          "unknown_key": "dropped"} for i in range(40)]
config = {
    "profile": {"site_name": "Roundtrip \ud83d\ude00 Brand", "site_url": "https://rt.test",
                "founding_year": 2001, "password": "", "custom_extra": {"kept": [1, 2]}},
    "website_profiles": [{"site_name": "Lib", "site_url": "https://lib.test", "password": ""}],
    "sites": sites,
    "seo": {"page_type": "About Us", "primary_keyword": "kw", "excerpt": "An excerpt.",
            "faq_text": "Q | A", "future_seo_key": True},
    "progress": {"selected_site_index": 7, "current_progress_index": 3, "extra": "x"},
    "outreach": {"outreach_type": "Broken Link", "recipient_name": "Ann"},
    "profiles": [{"name": "Plat", "submission_url": "https://p.test/signup",
                  "platform_password": ""}],
    "profiles_progress": {"selected_platform_index": 0, "wait_for_signup_ready": False},
    "app_settings": {"skill_level": "Expert"},
}
open(f"{d}/config.json", "w").write(json.dumps(config, indent=2))
PY
fi

run() {  # binary, folder name
  local app="$work/$2"
  mkdir -p "$app/home"
  cp -r "$source_data" "$app/data"
  cp "$1" "$app/program"
  HOME="$app/home" XDG_CONFIG_HOME="$app/home/.config" XDG_DATA_HOME="$app/home/.local/share" \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: "$app/program" &
  local pid=$!
  sleep 3
  kill -TERM "$pid"
  wait "$pid"
}

run "$old" old
run "$new" new
status=0
for f in config.json profile.json sites.json profiles.json; do
  if [ ! -e "$work/old/data/$f" ] && [ ! -e "$work/new/data/$f" ]; then continue; fi
  if cmp -s "$work/old/data/$f" "$work/new/data/$f"; then
    echo "identical: $f ($(wc -c < "$work/new/data/$f") bytes, sha256 $(sha256sum < "$work/new/data/$f" | cut -c1-16))"
  else
    echo "DIFFERENT: $f"
    diff <(python3 -m json.tool "$work/old/data/$f") <(python3 -m json.tool "$work/new/data/$f") | head -20 || true
    status=1
  fi
done
exit $status
