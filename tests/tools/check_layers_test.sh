#!/usr/bin/env bash
# tools/check-layers.sh on small trees of its own: every forbidden include is
# reported at its line and fails the run, allowed ones pass quietly.
#   check_layers_test.sh <path of check-layers.sh>
set -euo pipefail
check="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

put() {  # tree-relative path; the text on stdin
    mkdir -p "$(dirname "$1")"
    cat >"$1"
}

failures=0
expect() {  # what, expected exit code, expected output, root
    local out rc=0
    out=$(bash "$check" "$4" 2>&1) || rc=$?
    if [[ $rc -ne $2 ]]; then
        echo "FAIL $1: exit code $rc, expected $2"
        failures=$((failures + 1))
    fi
    if ! diff -u <(LC_ALL=C sort <<<"$3") <(LC_ALL=C sort <<<"$out"); then
        echo "FAIL $1: output differs (- expected, + actual)"
        failures=$((failures + 1))
    fi
}

bad="$tmp/bad/src"
put "$bad/core/a.h" <<'X'
#include "core/b.h"
#include "generators/text.h"
#include <QString>
#include <QLabel>
// #include "ui/commented_out.h"
#include <qaction.h>
#  include   <QtWidgets/QWidget>
X
: | put "$bad/core/b.h"
put "$bad/generators/g.cpp" <<'X'
#include "generators/g.h"
#include "core/a.h"
#include "automation/x.h"
#include <QtWidgets>
#include "local.h"
X
put "$bad/automation/browser/cdp/c.cpp" <<'X'
#include "automation/browser/x.h"
#include <qwidget.h>
X
put "$bad/ui/w.cpp" <<'X'
#include <QLabel>
#include "appearance/theme.h"
X
put "$bad/appearance/t.cpp" <<'X'
#include "ui/w.h"
#include "app/shell/s.h"
X
put "$bad/app/shell/s.cpp" <<'X'
#include "appearance/t.h"
#include "app/seo/tab.h"
#include "app/main_application.h"
X
put "$bad/app/seo/tab.cpp" <<'X'
#include "app/shell/s.h"
#include "app/seo/tab.h"
#include "app/backlinks/b.h"
#include "app/old_flat.h"
X
put "$bad/app/seo/more.h" <<'X'
#include "app/seo_extra/x.h"
X
put "$bad/app/main_application.cpp" <<'X'
#include "app/seo/tab.h"
#include "app/old_flat.h"
X
put "$bad/main.cpp" <<'X'
#include "app/backlinks/b.h"
X
put "$bad/app/old_flat.h" <<<'#pragma once'
put "$bad/app/main_application_extra.cpp" <<<''
put "$bad/old/app/main_application.h" <<<''
put "$bad/tools/x.cpp" <<<'#include "core/a.h"'
put "$bad/app/CMakeLists.txt" <<<'add_library(x old_flat.h)'

expect "forbidden includes" 1 "\
$bad/core/a.h:2: core may not include \"generators/text.h\"
$bad/core/a.h:4: core may not use QtWidgets: <QLabel>
$bad/core/a.h:7: core may not use QtWidgets: <QtWidgets/QWidget>
$bad/generators/g.cpp:3: generators may not include \"automation/x.h\"
$bad/generators/g.cpp:4: generators may not use QtWidgets: <QtWidgets>
$bad/automation/browser/cdp/c.cpp:2: automation may not use QtWidgets: <qwidget.h>
$bad/ui/w.cpp:2: ui may not include \"appearance/theme.h\"
$bad/appearance/t.cpp:2: appearance may not include \"app/shell/s.h\"
$bad/app/shell/s.cpp:2: app/shell may not include \"app/seo/tab.h\"
$bad/app/shell/s.cpp:3: app/shell may not include \"app/main_application.h\"
$bad/app/seo/tab.cpp:3: app/seo may not include \"app/backlinks/b.h\"
$bad/app/seo/tab.cpp:4: app/seo may not include \"app/old_flat.h\"
$bad/app/seo/more.h:1: app/seo may not include \"app/seo_extra/x.h\"
$bad/app/old_flat.h:1: not in a known folder
$bad/app/main_application_extra.cpp:1: not in a known folder
$bad/old/app/main_application.h:1: not in a known folder
$bad/tools/x.cpp:1: not in a known folder" "$bad"

good="$tmp/good/src"
put "$good/core/x.h" <<'X'
#include <QString>
#include "core/y.h"
X
put "$good/app/outreach/o.cpp" <<'X'
#include <QLabel>
#include "app/outreach/o.h"
#include "app/shell/s.h"
#include "appearance/theme.h"
#include "generators/text.h"
X
put "$good/app/main_application.h" <<<'#include "app/outreach/o.h"'
expect "allowed includes" 0 "" "$good/"

[[ $failures -eq 0 ]]
