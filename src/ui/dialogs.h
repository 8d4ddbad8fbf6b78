#pragma once

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace quorvik {

// Every modal interaction of the window passes through here, so that tests
// can answer dialogs without a screen.
class Dialogs {
  public:
    enum class Box { Information, Warning, Critical };

    virtual ~Dialogs() = default;

    // A notification that returns at once; kind is "info", "warning" or "error".
    virtual void notify(QWidget* parent, const QString& title, const QString& message,
                        const QString& kind = "info") = 0;
    // A yes/no question; true only for "Yes".
    virtual bool ask(QWidget* parent, const QString& title, const QString& message) = 0;
    // The platform's standard message box; returns when it is dismissed.
    virtual void message_box(QWidget* parent, Box box, const QString& title,
                             const QString& text) = 0;
    // A prompt that waits for the user however long it takes (it never closes
    // by itself); returns at once and calls on_closed when it is dismissed.
    virtual void prompt(QWidget* parent, const QString& title, const QString& message,
                        std::function<void()> on_closed) = 0;
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& path,
                              const QString& filter) = 0;
    // The platform's standard Yes/No question box, with a warning icon when
    // `warning`; true only for "Yes".
    virtual bool question(QWidget* parent, const QString& title, const QString& text,
                          bool warning) = 0;
    // The platform's colour chooser; an invalid colour when cancelled.
    virtual QColor choose_colour(QWidget* parent, const QColor& initial, const QString& title) = 0;
};

// The real dialogs on screen.
class WidgetDialogs : public Dialogs {
  public:
    void notify(QWidget* parent, const QString& title, const QString& message,
                const QString& kind) override;
    bool ask(QWidget* parent, const QString& title, const QString& message) override;
    void message_box(QWidget* parent, Box box, const QString& title, const QString& text) override;
    void prompt(QWidget* parent, const QString& title, const QString& message,
                std::function<void()> on_closed) override;
    QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& caption, const QString& path,
                      const QString& filter) override;
    bool question(QWidget* parent, const QString& title, const QString& text,
                  bool warning) override;
    QColor choose_colour(QWidget* parent, const QColor& initial, const QString& title) override;
};

}  // namespace quorvik
