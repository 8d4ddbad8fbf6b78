#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quorvik {

class BoundText;
class Dialogs;

// The first-run walk through brand, account details and keywords. Each
// step's entries are taken over into the live brand values when the step is
// accepted; the keywords leave through keywords_chosen.
class OnboardingWizard : public QDialog {
    Q_OBJECT
  public:
    static constexpr int TOTAL_STEPS = 3;
    static constexpr const char* DEFAULT_PRIMARY = "best crypto trading bot";
    static constexpr const char* DEFAULT_SECONDARY = "crypto trading, automated trading, security";

    // `brand` maps brand keys to their live values; `on_complete` receives
    // skipped. The wizard shows itself at once, modal, and deletes itself
    // when closed.
    OnboardingWizard(QWidget* parent, QMap<QString, BoundText*> brand, Dialogs& dialogs,
                     std::function<void(bool skipped)> on_complete);

    int current_step() const { return m_step; }
    // The entry of the step on screen for `key` ("site_name", ...,
    // "primary_keyword", "secondary_keywords"); null when not on screen.
    QLineEdit* field(const QString& key) const { return m_entries.value(key); }

    void show_step(int step);
    void next();
    void skip();
    void complete();

    QLabel* step_label = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* skip_button = nullptr;
    QPushButton* next_button = nullptr;

  signals:
    void keywords_chosen(const QString& primary_keyword, const QString& secondary_keywords);

  private:
    void _clear_content();
    void _step_heading(const QString& title, const QString& subtitle);
    QLineEdit* _field(const QString& key, const QString& label, const QString& value,
                      const QString& placeholder);
    // The first key whose entry is blank, with its warning; true when none.
    bool _require(const std::vector<std::pair<QString, QString>>& checks);
    void _take_over(const QStringList& keys);
    void _finish(bool skipped);

    QMap<QString, BoundText*> m_brand;
    Dialogs& m_dialogs;
    std::function<void(bool)> m_on_complete;
    int m_step = 1;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_content_layout = nullptr;
    QMap<QString, QLineEdit*> m_entries;
};

}  // namespace quorvik
