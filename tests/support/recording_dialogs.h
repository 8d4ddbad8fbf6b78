#pragma once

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
        QString what;  // "notify:<kind>", "ask", "box:<n>", "open", "save"
        QString title;
        QString message;
    };

    std::vector<Shown> shown;
    std::deque<bool> answers;        // for ask(); false when empty
    std::deque<QString> file_names;  // for open_file()/save_file(); "" when empty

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
    QString save_file(QWidget*, const QString& caption, const QString&, const QString&) override {
        shown.push_back({"save", caption, {}});
        return next_file();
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
