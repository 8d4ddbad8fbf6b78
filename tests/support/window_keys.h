#pragma once

#include <QString>

namespace quorvik::test {

// A shell script that presses Ctrl+Shift+W in the first window that
// `xdotool search --onlyvisible <search>` finds, as a user closing it would.
// On a busy machine a key pressed before the window takes focus is lost, so
// it presses again until no such window remains (exit 0), or gives up after
// ten tries (exit 1).
inline QString close_window_script(const QString& search) {
    return QString(
               "for i in 1 2 3 4 5 6 7 8 9 10; do"
               " w=$(xdotool search --onlyvisible %1 | head -n 1);"
               " [ -n \"$w\" ] || exit 0;"
               " timeout 2 xdotool windowfocus --sync \"$w\" key ctrl+shift+w;"
               " sleep 1; done; exit 1")
        .arg(search);
}

}  // namespace quorvik::test
