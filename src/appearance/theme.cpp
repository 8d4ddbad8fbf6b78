/*
 * Defines how a theme is written to and read back from JSON, the built-in presets, and the theme
 * file store. Theme holds fifteen colour strings and three font sizes. Two tables of member
 * pointers let to_dict, from_dict and the preset builder walk those fields by key instead of
 * naming each one. ThemeManager reads the single JSON file and sets a damaged one aside rather
 * than overwriting it. On save it writes a theme entry plus the "_active" name, and it resolves
 * the current theme from that file, falling back to the first preset. contrast_ratio gives the
 * WCAG ratio that the editor preview uses to choose readable colours.
 */
#include "appearance/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

#include "core/file_io.h"

namespace quorvik {

// Key and member pointer for each colour. make() fills its fifteen strings in this order, so
// reordering the table would swap colours in every preset.
const std::array<ThemeColourField, 15> THEME_COLOUR_FIELDS{{
    {"bg_color", &Theme::bg_color},
    {"fg_color", &Theme::fg_color},
    {"accent_color", &Theme::accent_color},
    {"accent_hover", &Theme::accent_hover},
    {"text_color", &Theme::text_color},
    {"secondary_text", &Theme::secondary_text},
    {"button_color", &Theme::button_color},
    {"button_hover", &Theme::button_hover},
    {"border_color", &Theme::border_color},
    {"success_color", &Theme::success_color},
    {"warning_color", &Theme::warning_color},
    {"error_color", &Theme::error_color},
    {"tab_fg_color", &Theme::tab_fg_color},
    {"scroll_color", &Theme::scroll_color},
    {"entry_color", &Theme::entry_color},
}};

// The three size keys; with the colour keys and "name" they make up the 19 keys that from_dict
// demands.
const std::array<ThemeFontField, 3> THEME_FONT_FIELDS{{
    {"font_size_base", &Theme::font_size_base},
    {"font_size_title", &Theme::font_size_title},
    {"font_size_label", &Theme::font_size_label},
}};

bool is_theme_colour(const QString& text) {
    // Static, so the pattern is compiled once. The anchors require the whole text to match:
    // "#1A6FA0" passes, while "#1A6FA", "1A6FA0" and "#1A6FA0 " fail.
    static const QRegularExpression re("^#[0-9A-Fa-f]{6}$");
    return re.match(text).hasMatch();
}

// Writes "name", then each colour as text and each size as a number, giving exactly the 19 keys
// that from_dict reads back.
Json Theme::to_dict() const {
    Json out = Json::object();
    out["name"] = ss(name);
    for (const auto& f : THEME_COLOUR_FIELDS) out[f.key] = ss(this->*f.member);
    for (const auto& f : THEME_FONT_FIELDS) out[f.key] = this->*f.member;
    return out;
}

Theme Theme::from_dict(const Json& map) {
    if (!map.is_object()) throw std::invalid_argument("a theme must be a map");
    // The count check, together with requiring each of the 19 known keys below, rules out unknown
    // keys. An extra key with all 19 present makes 20, and an unknown key among 19 leaves one
    // required key missing.
    if (map.size() != 19) throw std::invalid_argument("a theme has exactly 19 keys");
    // Looks up a required string key; a missing key or a non-string value throws with the key's
    // name in the message.
    auto text = [&](const char* key) {
        auto it = map.find(key);
        if (it == map.end()) throw std::invalid_argument(std::string("missing key ") + key);
        if (!it->is_string()) throw std::invalid_argument(std::string(key) + " must be text");
        return qs(it->get<std::string>());
    };
    Theme t;
    t.name = text("name");
    for (const auto& f : THEME_COLOUR_FIELDS) {
        t.*f.member = text(f.key);
        // The colour is checked after it is stored. A failure throws away the local Theme, so the
        // caller never receives a half-filled one.
        if (!is_theme_colour(t.*f.member))
            throw std::invalid_argument(std::string(f.key) + " is not a colour");
    }
    for (const auto& f : THEME_FONT_FIELDS) {
        auto it = map.find(f.key);
        if (it == map.end()) throw std::invalid_argument(std::string("missing key ") + f.key);
        if (!it->is_number_integer())
            throw std::invalid_argument(std::string(f.key) + " must be a whole number");
        // Read as a wide integer so the range check runs before narrowing to int; 0, negatives and
        // anything above 200 are rejected.
        const auto v = it->get<long long>();
        if (v < 1 || v > 200) throw std::invalid_argument(std::string(f.key) + " is out of range");
        t.*f.member = int(v);
    }
    return t;
}

namespace {

// Builds a preset from fifteen colours in THEME_COLOUR_FIELDS order (background first, entry
// colour last) plus the base, title and label sizes.
Theme make(const char* name, std::array<const char*, 15> c, int base, int title, int label) {
    Theme t;
    t.name = name;
    for (size_t i = 0; i < c.size(); ++i) t.*THEME_COLOUR_FIELDS[i].member = c[i];
    t.font_size_base = base;
    t.font_size_title = title;
    t.font_size_label = label;
    return t;
}

}  // namespace

// Order matters: the first entry is the default_theme fallback, and the menu and the editor list
// presets in this order.
const std::vector<Theme> PRESET_THEMES{
    make("Dark Ocean",
         {"#0D1B2A", "#1B263B", "#2E9BDE", "#1a6fa0", "#FFFFFF", "#B0B0B0", "#2E9BDE", "#1a6fa0",
          "#415A77", "#06D6A0", "#FFD60A", "#EF476F", "#243447", "#2E5A7A", "#182A3D"},
         11, 18, 13),
    make("Midnight",
         {"#0A0E27", "#11131B", "#6366F1", "#4F46E5", "#F8F8F8", "#A0A0A0", "#6366F1", "#4F46E5",
          "#2D3856", "#10B981", "#F59E0B", "#EF4444", "#1A1F3F", "#4F46E5", "#0F1219"},
         11, 18, 13),
    make("Midnight Black",
         {"#000000", "#0A0A0A", "#1E90FF", "#1270CC", "#FFFFFF", "#999999", "#1E90FF", "#1270CC",
          "#1A1A1A", "#00E676", "#FFD600", "#FF1744", "#111111", "#1E90FF", "#050505"},
         11, 18, 13),
    make("Forest",
         {"#0F2818", "#1A3D2A", "#22C55E", "#16A34A", "#F0FDF4", "#BFDBFE", "#22C55E", "#16A34A",
          "#374151", "#10B981", "#FBBF24", "#F87171", "#1F4435", "#22C55E", "#132117"},
         11, 18, 13),
    make("Sunset",
         {"#2D1B3D", "#3D2557", "#FF6B35", "#E55A2B", "#FFE5D9", "#D4AF9B", "#FF6B35", "#E55A2B",
          "#5D3A5F", "#FFD93D", "#FF6B9D", "#FF3333", "#4A2D5C", "#FF8855", "#3A2245"},
         11, 18, 13),
    make("High Contrast",
         {"#000000", "#1A1A1A", "#FFFF00", "#CCCC00", "#FFFFFF", "#CCCCCC", "#FFFF00", "#CCCC00",
          "#666666", "#00FF00", "#FFFF00", "#FF0000", "#333333", "#FFFF00", "#0D0D0D"},
         12, 20, 14),
};

// Exact, case-sensitive name match; returns a copy, so the caller may change it.
std::optional<Theme> preset_theme(const QString& name) {
    for (const Theme& t : PRESET_THEMES) {
        if (t.name == name) return t;
    }
    return std::nullopt;
}

const Theme& default_theme() {
    // A reference into the static vector, valid for the life of the program; callers that return a
    // Theme take a copy.
    return PRESET_THEMES.front();
}

double contrast_ratio(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is scaled to 0..1, linearised (small values divided by
    // 12.92, others raised to the power 2.4) and weighted most heavily toward green.
    auto lum = [](const QColor& c) {
        auto ch = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.red()) + 0.7152 * ch(c.green()) + 0.0722 * ch(c.blue());
    };
    const double la = lum(a), lb = lum(b);
    // Divides the lighter by the darker, each plus 0.05, so argument order does not matter. White
    // against black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An empty path resolves against the working directory at construction time. An empty clock falls
// back to system time, which dates the name of a set-aside file.
ThemeManager::ThemeManager(QString path, std::shared_ptr<Dialogs> dialogs,
                           std::function<QWidget*()> parent, std::function<QDateTime()> clock)
    : m_path(path.isEmpty() ? QDir::current().filePath("app_themes.json") : std::move(path)),
      m_dialogs(std::move(dialogs)),
      m_parent(std::move(parent)),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }) {}

Json ThemeManager::_read() {
    // A missing file is not treated as damage: it yields an empty object with no notice.
    if (!QFileInfo::exists(m_path)) return Json::object();
    const QByteArray bytes = read_file(m_path);
    try {
        Json doc = parse_json_bounded(std::string_view(bytes.constData(), size_t(bytes.size())));
        // Only a JSON object is usable; a parse error or any other top-level value falls through
        // to the set-aside path below.
        if (doc.is_object()) return doc;
    } catch (const JsonParseError&) {
    }
    // Saving over it would lose every theme in it: keep it under another name.
    const QString kept = set_aside_damaged(m_path, m_clock());
    // Never a blocking box: this runs while the program starts.
    const QString text = "The theme file could not be read. It was kept as:\n" + kept +
                         "\n\nThe built-in themes are used until a theme is saved.";
    // A handler installed with on_damaged takes precedence. With neither a handler nor a Dialogs
    // object, the notice is dropped and only the rename happens.
    if (m_report_damaged) {
        m_report_damaged("Theme File Damaged", text);
    } else if (m_dialogs) {
        m_dialogs->notify(parent(), "Theme File Damaged", text, "warning");
    }
    return Json::object();
}

// Swallows every exception from _read, including a failed set-aside, so callers always get an
// object.
Json ThemeManager::load_themes() {
    try {
        return _read();
    } catch (const std::exception&) {
        return Json::object();
    }
}

bool ThemeManager::save_theme(const Theme& theme) {
    try {
        // Both name checks throw into the catch below, so a blank name or the reserved key ends in
        // an error box and the file is never touched.
        if (theme.name.trimmed().isEmpty()) throw StorageError("a theme needs a name.");
        if (theme.name == ACTIVE_KEY)
            throw StorageError("the name \"_active\" is reserved by the theme file.");
        // Goes through _read, so a damaged file is set aside first; the save then starts from an
        // empty object instead of the damaged content.
        Json themes = _read();
        // An existing name keeps its place; "_active" stays where it was.
        themes[ss(theme.name)] = theme.to_dict();
        // The saved theme also becomes the active one, so the next get_current_theme returns it.
        themes[ACTIVE_KEY] = ss(theme.name);
        const std::string text = dump_file_form(themes);
        // Any failure while serialising or writing lands in the catch below and is reported with
        // the exception's text.
        write_file_atomic(m_path, QByteArray::fromStdString(text));
        return true;
    } catch (const std::exception& e) {
        if (m_dialogs) {
            m_dialogs->message_box(parent(), Dialogs::Box::Critical, "Error",
                                   QString("Failed to save theme: ") + QString::fromUtf8(e.what()));
        }
        return false;
    }
}

Theme ThemeManager::get_current_theme() {
    try {
        const Json themes = load_themes();
        // An empty object covers a file that is missing, damaged or could not be read.
        if (themes.empty()) return default_theme();
        auto active = themes.find(ACTIVE_KEY);
        // "_active" must be text naming some other key. A value that points at itself or at a
        // missing entry is ignored, and the first-entry scan below is used instead.
        if (active != themes.end() && active->is_string() &&
            themes.contains(active->get<std::string>()) &&
            active->get<std::string>() != ACTIVE_KEY) {
            // If this entry fails validation, the exception skips the scan below and the preset
            // fallback is returned.
            return Theme::from_dict(themes.at(active->get<std::string>()));
        }
        // Takes the first object-valued entry in the object's iteration order; a broken one throws
        // to the fallback.
        for (auto it = themes.begin(); it != themes.end(); ++it) {
            if (it.key() != ACTIVE_KEY && it.value().is_object())
                return Theme::from_dict(it.value());
        }
    } catch (const std::exception&) {
    }
    return default_theme();
}

}  // namespace quorvik
