#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/json_text.h"
#include "ui/dialogs.h"

namespace quorvik {

// A colour scheme with three font sizes. Colours are "#" and six hex digits,
// kept exactly as written.
struct Theme {
    QString name;
    QString bg_color;
    QString fg_color;
    QString accent_color;
    QString accent_hover;
    QString text_color;
    QString secondary_text;
    QString button_color;
    QString button_hover;
    QString border_color;
    QString success_color;
    QString warning_color;
    QString error_color;
    QString tab_fg_color;
    QString scroll_color;
    QString entry_color;
    int font_size_base = 11;
    int font_size_title = 18;
    int font_size_label = 13;

    // The 19 keys, in field order.
    Json to_dict() const;
    // Throws std::invalid_argument when a key is missing, unknown, of the
    // wrong kind, or a colour is not "#" and six hex digits.
    static Theme from_dict(const Json& map);

    bool operator==(const Theme&) const = default;
};

struct ThemeColourField {
    const char* key;
    QString Theme::*member;
};
struct ThemeFontField {
    const char* key;
    int Theme::*member;
};
// The fifteen colours and three font sizes, in field order.
extern const std::array<ThemeColourField, 15> THEME_COLOUR_FIELDS;
extern const std::array<ThemeFontField, 3> THEME_FONT_FIELDS;

// The file key that names the active theme; no theme may take it.
inline constexpr const char* ACTIVE_KEY = "_active";

// True for "#" followed by exactly six hexadecimal digits.
bool is_theme_colour(const QString& text);

// The built-in themes, in menu order.
extern const std::vector<Theme> PRESET_THEMES;
// The preset called `name`, or nothing.
std::optional<Theme> preset_theme(const QString& name);
// "Dark Ocean", the fallback.
const Theme& default_theme();

// Reads and writes the theme file: one JSON object of name -> theme map plus
// "_active". A file that cannot be parsed is set aside, never overwritten.
class ThemeManager {
  public:
    // `path` is the theme file; empty means "app_themes.json" in the working
    // directory.
    ThemeManager(QString path, std::shared_ptr<Dialogs> dialogs,
                 std::function<QWidget*()> parent = {}, std::function<QDateTime()> clock = {});

    // The file's object; empty when missing, unreadable or damaged (a
    // damaged file is renamed aside and the user told where).
    Json load_themes();
    // Sets the theme's entry and "_active", writes the file atomically. On
    // failure shows "Error" / "Failed to save theme: {error}" and returns false.
    bool save_theme(const Theme& theme);
    // The active entry, else the first map entry, else "Dark Ocean".
    Theme get_current_theme();

    // Where the "Theme File Damaged" notice goes; a notification by default.
    void on_damaged(std::function<void(const QString& title, const QString& text)> report) {
        m_report_damaged = std::move(report);
    }

    const QString& path() const { return m_path; }
    Dialogs& dialogs() { return *m_dialogs; }
    QWidget* parent() const { return m_parent ? m_parent() : nullptr; }

  private:
    // Reads the file; throws StorageError when it exists but cannot be used
    // and could not be set aside.
    Json _read();

    QString m_path;
    std::shared_ptr<Dialogs> m_dialogs;
    std::function<QWidget*()> m_parent;
    std::function<QDateTime()> m_clock;
    std::function<void(const QString&, const QString&)> m_report_damaged;
};

// WCAG contrast ratio of two colours (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b);

}  // namespace quorvik
