#pragma once

// Driving the content tabs as a user does: menus by their popup, focus by Tab.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QTabWidget>

#include "app_harness.h"

namespace quorvik::test {

// Opens `menu` and clicks the entry `text`.
inline void choose(QComboBox* menu, const QString& text) {
    const int at = menu->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(at, 0) << text.toStdString();
    menu->showPopup();
    QAbstractItemView* view = menu->view();
    ASSERT_TRUE(wait_until([&] { return view->isVisible(); }));
    const QModelIndex index = view->model()->index(at, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    ASSERT_TRUE(wait_until([&] { return !view->isVisible(); }));
}

inline QStringList menu_items(const QComboBox* menu) {
    QStringList items;
    for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
    return items;
}

// Shows tab `index` with its window active, focuses `first` and presses Tab
// `presses` times; the widgets that had the focus, `first` included.
inline std::vector<QWidget*> tab_through(App& a, int index, QWidget* first, int presses) {
    a.m().tabview()->setCurrentIndex(index);
    QWidget* window = a.m().window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> seen = {QApplication::focusWidget()};
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    return seen;
}

// Types `text` into `field` one key event per character, any script
// (QTest::keyClicks knows only ASCII keys); "\n" presses Return.
inline void type_text(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        if (c == '\n') {
            QTest::keyClick(field, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

inline QString clipboard_text() {
    return QApplication::clipboard()->text();
}

// The Profile Creation page, shown.
inline QWidget* profile_page(App& a) {
    a.m().tabview()->setCurrentIndex(3);
    return a.m().tabview()->widget(3);
}

// A widget of the Profile Creation page by its object name.
template <typename W>
W* on_profile_page(App& a, const char* name) {
    W* w = profile_page(a)->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

}  // namespace quorvik::test
