#pragma once

#include <QCloseEvent>
#include <QMainWindow>
#include <QShowEvent>
#include <functional>

namespace quorvik {

// The main window; its close button is routed to the application, which
// decides whether the window may go.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    using CloseHandler = std::function<void()>;
    explicit MainWindow(QWidget* parent = nullptr) : QMainWindow(parent) {}

    void set_close_handler(CloseHandler handler) { m_on_close = std::move(handler); }
    // Lets the next close through, after the handler has saved.
    void allow_close() { m_closing = true; }

  signals:
    // The window has been shown (each time it is).
    void shown();

  protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (!event->spontaneous()) emit shown();
    }
    void closeEvent(QCloseEvent* event) override {
        if (m_closing || !m_on_close) {
            event->accept();
            return;
        }
        event->ignore();
        m_on_close();
    }

  private:
    CloseHandler m_on_close;
    bool m_closing = false;
};

}  // namespace quorvik
