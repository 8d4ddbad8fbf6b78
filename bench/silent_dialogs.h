/*
 * Answers every overridden Dialogs call at once without a window: notices and message boxes do
 * nothing, yes/no questions answer false, file pickers return an empty path, and the colour picker
 * returns the colour it was given.
 */
#pragma once

// Dialogs that answer at once and show nothing, for benches of the window.
#include <QColor>
#include <functional>

#include "ui/dialogs.h"

namespace quorvik::bench {

class SilentDialogs : public Dialogs {
  public:
    void notify(QWidget*, const QString&, const QString&, const QString&) override {}
    bool ask(QWidget*, const QString&, const QString&) override { return false; }
    void message_box(QWidget*, Box, const QString&, const QString&) override {}
    // prompt runs its callback at once; an empty callback is skipped.
    void prompt(QWidget*, const QString&, const QString&, std::function<void()> done) override {
        if (done) done();
    }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    bool question(QWidget*, const QString&, const QString&, bool) override { return false; }
    QColor choose_colour(QWidget*, const QColor& initial, const QString&) override {
        return initial;
    }
};

}  // namespace quorvik::bench
