#pragma once

// Finding widgets as a user tells them apart: buttons by their text, fields
// by their accessible name, the rest by object name. Each finder expects
// exactly one match, so a renamed or doubled widget fails the test at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace quorvik::test {

namespace detail {

template <class W>
W* only_one(const QList<W*>& found, const QString& what) {
    EXPECT_EQ(found.size(), 1) << what.toStdString();
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace detail

// The W below `root` whose object name is `object_name`.
template <class W>
W* find(QWidget* root, const QString& object_name) {
    if (!root) {
        ADD_FAILURE() << "no widget to look in for " << object_name.toStdString();
        return nullptr;
    }
    return detail::only_one(root->findChildren<W*>(object_name), object_name);
}

// The W below `root` whose accessible name is `name`.
template <class W>
W* find_named(QWidget* root, const QString& name) {
    if (!root) {
        ADD_FAILURE() << "no widget to look in for " << name.toStdString();
        return nullptr;
    }
    QList<W*> found;
    for (W* w : root->findChildren<W*>()) {
        if (w->accessibleName() == name) found << w;
    }
    return detail::only_one(found, name);
}

// A button's text as drawn: "&&" shows one ampersand, a lone "&" marks a shortcut.
inline QString shown_text(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The push button below `root` that shows `label`.
inline QPushButton* find_button(QWidget* root, const QString& label) {
    if (!root) {
        ADD_FAILURE() << "no widget to look in for " << label.toStdString();
        return nullptr;
    }
    QList<QPushButton*> found;
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (shown_text(b->text()) == label) found << b;
    }
    return detail::only_one(found, label);
}

// The open window of type D, shown or about to be; null when there is none.
// With `owner`, only one that `owner`'s window owns. A window that was shown
// and is hidden again is closed, its deletion merely pending.
template <class D>
D* open_dialog(QWidget* owner = nullptr) {
    QList<D*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<D*>(w);
        if (!d || (d->isHidden() && d->testAttribute(Qt::WA_WState_ExplicitShowHide))) continue;
        if (owner && (!d->parentWidget() || d->parentWidget()->window() != owner->window()))
            continue;
        open << d;
    }
    EXPECT_LE(open.size(), 1) << D::staticMetaObject.className();
    return open.isEmpty() ? nullptr : open.first();
}

}  // namespace quorvik::test
