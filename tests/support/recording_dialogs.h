#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "ui/dialogs.h"

namespace quorvik::test {

// Answers every modal interaction as the test says and records what was shown.
class RecordingDialogs : public Dialogs {
  public:
    struct Shown {
        QString what;  // "notify:<kind>", "ask", "box:<n>", "question[:warning]", "colour", "open",
                       // "save"
        QString title;
        QString message;
    };

    std::vector<Shown> shown;
    std::deque<bool> answers;        // for ask(); false when empty
    std::deque<QString> file_names;  // for open_file()/save_file(); "" when empty
    std::deque<bool> questions;      // for question(); false ("No") when empty
    std::deque<QColor> colours;      // for choose_colour(); cancelled when empty

    void notify(QWidget*, const QString& title, const QString& message,
                const QString& kind) override {
        shown.push_back({"notify:" + kind, title, message});
    }
    bool ask(QWidget*, const QString& title, const QString& message) override {
        shown.push_back({"ask", title, message});
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void message_box(QWidget*, Box box, const QString& title, const QString& text) override {
        shown.push_back({"box:" + QString::number(int(box)), title, text});
    }
    // Prompts waiting for the user; the test dismisses them when it likes.
    struct Prompt {
        QString title;
        QString message;
        std::function<void()> on_closed;
        void dismiss() {
            if (on_closed) std::exchange(on_closed, nullptr)();
        }
    };
    std::vector<Prompt> prompts;
    void prompt(QWidget*, const QString& title, const QString& message,
                std::function<void()> on_closed) override {
        shown.push_back({"prompt", title, message});
        prompts.push_back({title, message, std::move(on_closed)});
    }
    QString open_file(QWidget*, const QString& caption, const QString&, const QString&) override {
        shown.push_back({"open", caption, {}});
        return next_file();
    }
    // The suggested path is kept as the message.
    QString save_file(QWidget*, const QString& caption, const QString& path,
                      const QString&) override {
        shown.push_back({"save", caption, path});
        return next_file();
    }

    bool question(QWidget*, const QString& title, const QString& text, bool warning) override {
        shown.push_back({warning ? "question:warning" : "question", title, text});
        if (questions.empty()) return false;
        const bool a = questions.front();
        questions.pop_front();
        return a;
    }
    QColor choose_colour(QWidget*, const QColor&, const QString& title) override {
        shown.push_back({"colour", title, {}});
        if (colours.empty()) return {};
        QColor c = colours.front();
        colours.pop_front();
        return c;
    }

    // The entries of one kind ("box:1", "question", ...), in order.
    std::vector<Shown> of(const QString& what) const {
        std::vector<Shown> out;
        for (const auto& s : shown) {
            if (s.what == what) out.push_back(s);
        }
        return out;
    }

    const Shown* last() const { return shown.empty() ? nullptr : &shown.back(); }

  private:
    QString next_file() {
        if (file_names.empty()) return {};
        QString f = file_names.front();
        file_names.pop_front();
        return f;
    }
};

}  // namespace quorvik::test
