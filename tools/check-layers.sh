#!/usr/bin/env bash
# Fails when a source file includes a project header its folder may not use,
# when widget code creeps into the layers that run without a window, or when
# a file sits outside every known folder. Prints each violation as
# "file:line: message" and exits 1; exits 0 quietly otherwise.
#   tools/check-layers.sh [ROOT]    (ROOT defaults to the repository's src)
set -euo pipefail

if [[ $# -gt 0 ]]; then
    root="${1%/}"
else
    cd "$(dirname "$0")/.."
    root=src
fi

# A folder (or file pattern) below ROOT, then what it may include besides
# itself; "*" is everything. The longest match names a file's folder.
rules='
core
generators              core
automation              core
monitor                 core automation
charts                  core
report                  core charts
ui                      core charts
appearance              core ui
app/shell               core generators automation monitor ui appearance
app/backlinks           core generators automation monitor charts report ui appearance app/shell
app/seo                 core generators automation monitor ui appearance app/shell
app/outreach            core generators automation monitor ui appearance app/shell
app/profiles            core generators automation monitor ui appearance app/shell
app/main_application.*  *
main.cpp                *
'
# These run on worker threads and in tools without a window; the report
# also runs from the command line.
no_widgets='core generators automation monitor charts report'

qt_dir=
for dir in /usr/include/*/qt6 /usr/include/qt6; do
    if [[ -d $dir/QtWidgets ]]; then
        qt_dir=$dir
        break
    fi
done
if [[ -z $qt_dir ]]; then
    echo "check-layers.sh: no QtWidgets headers found under /usr/include" >&2
    exit 2
fi
# Qt 6 keeps a few QtGui headers (qaction.h...) in QtWidgets too; those are no widgets.
widgets=$(ls "$qt_dir/QtWidgets")
not_widgets=$(
    ls "$qt_dir/QtGui"
    ls "$qt_dir/QtCore"
)

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find "$root" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) \
        -print0 | LC_ALL=C sort -z)
[[ ${#files[@]} -eq 0 ]] && exit 0

exec awk -v root="$root/" -v rules="$rules" -v no_widgets="$no_widgets" \
    -v widgets="$widgets" -v not_widgets="$not_widgets" '
function glob_regex(pattern, r) {
    r = pattern
    gsub(/\./, "\\.", r)
    gsub(/\*/, "[^/]*", r)
    return "^" r "$"
}

# The folder (a rule key) that path belongs to, or "" when none.
function folder_of(path,   i, key, best) {
    best = ""
    for (i = 1; i <= nkeys; i++) {
        key = keys[i]
        if ((key in is_file) ? (path ~ file_re[key]) : (index(path, key "/") == 1)) {
            if (length(key) > length(best)) best = key
        }
    }
    return best
}

function report(line, message) {
    print FILENAME ":" line ": " message
    failed = 1
}

BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (split(lines[i], f, /[ \t]+/) == 0) continue
        key = f[1]
        keys[++nkeys] = key
        allowed[key] = " " key " "
        for (j = 2; j in f; j++) allowed[key] = allowed[key] f[j] " "
        if (key ~ /[.*]/) {
            is_file[key] = 1
            file_re[key] = glob_regex(key)
        }
        split(key, top, "/")
        if (!(key in is_file) || index(key, "/")) ours[top[1]] = 1
    }
    n = split(no_widgets, f, " ")
    for (i = 1; i <= n; i++) widget_free[f[i]] = 1
    n = split(not_widgets, f, "\n")
    for (i = 1; i <= n; i++) gui[f[i]] = 1
    n = split(widgets, f, "\n")
    for (i = 1; i <= n; i++) if (!(f[i] in gui)) widget_header[f[i]] = 1

    # Files outside every folder are reported once and not read (with no file
    # left, awk reads the empty stdin).
    for (i = 1; i < ARGC; i++) {
        rel = substr(ARGV[i], length(root) + 1)
        folder[ARGV[i]] = folder_of(rel)
        if (folder[ARGV[i]] == "") {
            print ARGV[i] ":1: not in a known folder"
            failed = 1
            ARGV[i] = ""
        }
    }
}

/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    included = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", included)
    quote = substr(included, 1, 1)
    included = substr(included, 2)
    end = index(included, quote == "<" ? ">" : "\"")
    if (end == 0) next
    name = substr(included, 1, end - 1)
    own = folder[FILENAME]

    if (quote == "<") {
        if ((own in widget_free) &&
            (name == "QtWidgets" || index(name, "QtWidgets/") == 1 || (name in widget_header)))
            report(FNR, own " may not use QtWidgets: <" name ">")
        next
    }
    split(name, top, "/")
    if (!index(name, "/") || !(top[1] in ours) || allowed[own] ~ / \* /) next
    target = folder_of(name)
    if (target == "" || !index(allowed[own], " " target " "))
        report(FNR, own " may not include \"" name "\"")
}

END { exit failed }
' "${files[@]}" </dev/null
