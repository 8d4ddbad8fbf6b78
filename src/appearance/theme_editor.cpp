/*
 * Implements the theme editor dialog: a left panel of preset buttons, colour rows and font-size
 * sliders above a fixed action row, with a live preview on the right. Every edit changes
 * working_theme. That copy of the opening theme is kept apart from current_theme so that Reset can
 * restore it. Each change refreshes the matching control, rebuilds the preview and sends
 * working_theme through the callback as a preview; only saving under a name sends it as final.
 * Colour and size fields are reached by their file keys through the member-pointer tables of
 * theme.cpp.
 */
#include "appearance/theme_editor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "appearance/theme_painter.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Display order and labels of the colour rows. Every key must appear in THEME_COLOUR_FIELDS, or
// colour_of throws while the editor is being built.
const std::vector<std::pair<const char*, const char*>> COLOUR_ROWS{
    {"bg_color", "Main Background"},    {"fg_color", "Panel/Frame BG"},
    {"entry_color", "Input Fields"},    {"tab_fg_color", "Tab Background"},
    {"scroll_color", "Scrollbars"},     {"border_color", "Borders"},
    {"accent_color", "Primary Accent"}, {"accent_hover", "Accent Hover"},
    {"button_color", "Button Color"},   {"button_hover", "Button Hover"},
    {"text_color", "Main Text"},        {"secondary_text", "Secondary Text"},
    {"success_color", "Success/Green"}, {"warning_color", "Warning/Yellow"},
    {"error_color", "Error/Red"},
};

// The bracketed numbers in each label set its slider's range, so "Base (11-16)" gives a slider
// from 11 to 16; editing a label changes the range.
const std::vector<std::pair<const char*, const char*>> FONT_ROWS{
    {"font_size_base", "Base (11-16)"},
    {"font_size_label", "Label (13-20)"},
    {"font_size_title", "Title (16-26)"},
};

// Linear search by file key that returns a reference into the theme, so callers can read and
// assign the field in place; an unknown key throws.
QString& colour_of(Theme& t, const QString& field) {
    for (const auto& f : THEME_COLOUR_FIELDS) {
        if (field == f.key) return t.*f.member;
    }
    throw std::invalid_argument("not a colour field");
}
// Works like colour_of, for the three size fields.
int& size_of(Theme& t, const QString& field) {
    for (const auto& f : THEME_FONT_FIELDS) {
        if (field == f.key) return t.*f.member;
    }
    throw std::invalid_argument("not a font field");
}

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// The font rule is appended after set_button_colour's style sheet, so it adds to that style
// instead of replacing it.
QPushButton* coloured_button(const QString& text, const QString& colour, const QString& hover,
                             const QString& font) {
    auto* b = new QPushButton(ui::caption(text));
    b->setAutoDefault(false);
    ui::set_button_colour(b, colour, hover);
    b->setStyleSheet(b->styleSheet() + QString("QPushButton { font: %1; }").arg(font));
    return b;
}

}  // namespace

// Both themes start as copies of the opening theme: working_theme collects edits, and
// current_theme is what Reset returns to.
ThemeEditor::ThemeEditor(QWidget* parent, const Theme& current, ApplyCallback callback,
                         ThemeManager& manager)
    : QDialog(parent),
      current_theme(current),
      working_theme(current),
      on_apply_callback(std::move(callback)),
      m_manager(manager) {
    setObjectName("theme_editor");
    // The dialog deletes itself on close and blocks input to the rest of the application while it
    // is open.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("\U0001F3A8 Advanced Theme Editor"));
    resize(1400, 900);
    setWindowModality(Qt::ApplicationModal);
    _build_ui();
    // Sends the opening theme as a preview at once, so the window matches the editor from the
    // start.
    _apply_live_theme();
}

void ThemeEditor::_build_ui() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The left panel: the controls scroll, and the actions stay below them
    // in view at any height.
    auto* panel = new QWidget(this);
    panel->setObjectName("theme_editor_panel");
    // A fixed width leaves all extra space to the preview frame, which is added with stretch 1.
    panel->setFixedWidth(400);
    panel->setStyleSheet("QWidget#theme_editor_panel { background: #1B263B; }");
    panel->setProperty(THEME_FRAME_PROPERTY, true);
    auto* panel_col = new QVBoxLayout(panel);
    panel_col->setContentsMargins(0, 0, 0, 0);
    panel_col->setSpacing(0);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName("theme_editor_controls");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget on the scroll area below takes ownership of it.
    auto* left = new QWidget;
    left->setObjectName("theme_editor_left");
    left->setStyleSheet("QWidget#theme_editor_left { background: #1B263B; }");
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(12, 12, 12, 12);
    col->addWidget(styled_label(QString::fromUtf8("\U0001F3A8 Theme Customization"),
                                "color: #2E9BDE; font: bold 18pt Arial;"));
    const QString heading = "color: #FFD700; font: bold 14pt Arial;";
    col->addWidget(styled_label(QString::fromUtf8("\U0001F4E6 Quick Presets"), heading));
    for (const Theme& preset : PRESET_THEMES) {
        auto* b = coloured_button("  " + preset.name, "#415A77", "#556B7F", "11pt Arial");
        b->setStyleSheet(b->styleSheet() + "QPushButton { text-align: left; }");
        const QString name = preset.name;
        // The name is captured by value, and the preset is looked up again on each click.
        connect(b, &QPushButton::clicked, this, [this, name] { _apply_preset(name); });
        col->addWidget(b);
    }
    col->addWidget(styled_label(QString::fromUtf8("\U0001F3A8 Custom Colors"), heading));
    for (const auto& [field, label] : COLOUR_ROWS) _add_color_picker(col, field, label);
    col->addWidget(styled_label(QString::fromUtf8("\U0001F4DD Font Sizes"), heading));
    for (const auto& [field, label] : FONT_ROWS) _add_font_size_picker(col, field, label);

    auto* action_row = new QWidget(panel);
    action_row->setObjectName("theme_editor_actions");
    auto* actions = new QHBoxLayout(action_row);
    actions->setContentsMargins(12, 8, 12, 12);
    auto* save = coloured_button(QString::fromUtf8("\u2713 Save & Apply"), "#06D6A0", "#05A377",
                                 "bold 12pt Arial");
    auto* reset =
        coloured_button(QString::fromUtf8("\u21bb Reset"), "#FF6B35", "#E55A2B", "bold 12pt Arial");
    auto* close =
        coloured_button(QString::fromUtf8("\u2715 Close"), "#556B7F", "#667A8F", "bold 12pt Arial");
    connect(save, &QPushButton::clicked, this, [this] { _save_and_apply_theme(); });
    connect(reset, &QPushButton::clicked, this, [this] { _reset_theme(); });
    // Close sends nothing through the callback, so nothing undoes the last preview that was sent.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    for (QPushButton* b : {save, reset, close}) actions->addWidget(b, 1);
    // The stretch keeps the rows at the top when the panel is taller than its content.
    col->addStretch(1);
    scroll->setWidget(left);
    panel_col->addWidget(scroll, 1);
    panel_col->addWidget(action_row);
    outer->addWidget(panel);

    m_preview_frame = new QFrame(this);
    m_preview_frame->setObjectName("theme_preview");
    // It shows the theme being edited, not the one applied.
    m_preview_frame->setProperty(THEME_SKIP_PROPERTY, true);
    auto* pv = new QVBoxLayout(m_preview_frame);
    // The title becomes item 0 of the preview layout; _update_preview keeps it and rebuilds
    // everything after it.
    m_preview_title = styled_label(QString::fromUtf8("\U0001F441\uFE0F Live Preview"),
                                   QString("color: %1; font: bold 18pt Arial; background: "
                                           "transparent;")
                                       .arg(current_theme.accent_color),
                                   m_preview_frame);
    pv->addWidget(m_preview_title);
    outer->addWidget(m_preview_frame, 1);
    // The first build, which needs m_preview_title to exist because it restyles it.
    _update_preview();
}

void ThemeEditor::_add_color_picker(QVBoxLayout* container, const QString& field,
                                    const QString& label) {
    auto* row = new QHBoxLayout;
    auto* text = styled_label(label, "color: #FFFFFF; font: 10pt Arial;");
    text->setFixedWidth(120);
    auto* swatch = new QPushButton;
    swatch->setObjectName("swatch_" + field);
    swatch->setAutoDefault(false);
    swatch->setFixedSize(80, 35);
    ui::name_field(swatch, label + " colour");
    // The box starts with the field's colour, and the placeholder repeats it so a cleared box
    // still shows the old value.
    auto* input = ui::entry(nullptr, label, colour_of(working_theme, field));
    input->setFixedWidth(100);
    input->setPlaceholderText(colour_of(working_theme, field));
    input->setFont(QFont("Arial", 9));
    // Both maps are filled before _set_swatch runs, because it finds the swatch by field.
    m_color_swatches.insert(field, swatch);
    m_color_inputs.insert(field, input);
    _set_swatch(field, colour_of(working_theme, field));
    connect(swatch, &QPushButton::clicked, this, [this, field] { _pick_color(field); });
    // textEdited fires only on user edits, not on setText, so filling the box from code does not
    // loop back into _on_colour_typed.
    connect(input, &QLineEdit::textEdited, this, [this, field] { _on_colour_typed(field); });
    row->addWidget(text);
    row->addWidget(swatch);
    row->addWidget(input);
    row->addStretch(1);
    container->addLayout(row);
}

void ThemeEditor::_add_font_size_picker(QVBoxLayout* container, const QString& field,
                                        const QString& label) {
    // Captures the two numbers in "(lo-hi)". With no match, both captures are empty and the range
    // becomes 0 to 0.
    static const QRegularExpression range("\\((\\d+)-(\\d+)\\)");
    const auto m = range.match(label);
    auto* row = new QHBoxLayout;
    auto* text = styled_label(label, "color: #FFFFFF; font: 10pt Arial;");
    text->setFixedWidth(100);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(m.captured(1).toInt(), m.captured(2).toInt());
    slider->setSingleStep(1);
    ui::name_field(slider, label);
    auto* size = styled_label({}, "color: #FFFFFF; font: 10pt Arial;");
    size->setObjectName("size_" + field);
    size->setFixedWidth(40);
    m_font_inputs.insert(field, slider);
    m_font_labels.insert(field, size);
    connect(slider, &QSlider::valueChanged, this, [this, field](int v) { _on_slider(field, v); });
    row->addWidget(text);
    row->addWidget(slider, 1);
    row->addWidget(size);
    container->addLayout(row);
    // Refills every row created so far; after the last font row, all controls show working_theme.
    _show_working_values();
}

void ThemeEditor::_set_swatch(const QString& field, const QString& colour) {
    // A field without a swatch is ignored.
    if (QPushButton* s = m_color_swatches.value(field)) {
        s->setStyleSheet(QString("QPushButton { background: %1; border: 2px solid #666; }"
                                 "QPushButton:hover { background: %1; }")
                             .arg(colour));
        // The swatch shows the field's colour, whatever the theme does to buttons.
        s->setProperty(THEME_SKIP_PROPERTY, true);
    }
}

void ThemeEditor::_show_working_values() {
    for (auto it = m_color_inputs.begin(); it != m_color_inputs.end(); ++it) {
        const QString c = colour_of(working_theme, it.key());
        it.value()->setText(c);
        _set_swatch(it.key(), c);
    }
    for (auto it = m_font_inputs.begin(); it != m_font_inputs.end(); ++it) {
        const int size = size_of(working_theme, it.key());
        // A size outside the range (a hand-written file) stays until moved.
        QSignalBlocker block(it.value());
        it.value()->setValue(size);
        m_font_labels.value(it.key())->setText(QString("%1pt").arg(size));
    }
}

void ThemeEditor::_pick_color(const QString& field) {
    const QColor chosen = m_manager.dialogs().choose_colour(
        this, QColor(colour_of(working_theme, field)), "Pick color for " + field);
    // An invalid colour means the picker was cancelled, and nothing changes.
    if (!chosen.isValid()) return;
    // Upper-cased hex, so a pick of #1a6fa0 is stored as #1A6FA0, the same form as the presets.
    const QString c = chosen.name(QColor::HexRgb).toUpper();
    colour_of(working_theme, field) = c;
    _set_swatch(field, c);
    m_color_inputs.value(field)->setText(c);
    _update_preview();
    _apply_live_theme();
}

void ThemeEditor::_on_colour_typed(const QString& field) {
    const QString typed = m_color_inputs.value(field)->text().trimmed();
    // Partial or malformed text stays in the box without touching the theme. Once the text
    // matches, it is stored as typed, case included, and the box is not rewritten.
    if (!is_theme_colour(typed)) return;
    colour_of(working_theme, field) = typed;
    _set_swatch(field, typed);
    _update_preview();
    _apply_live_theme();
}

void ThemeEditor::_on_slider(const QString& field, int value) {
    // Stores the value first, so that the label, preview and callback all see it.
    size_of(working_theme, field) = value;
    m_font_labels.value(field)->setText(QString("%1pt").arg(value));
    _update_preview();
    _apply_live_theme();
}

void ThemeEditor::_apply_preset(const QString& name) {
    const auto preset = preset_theme(name);
    // An unknown name leaves the editor as it was.
    if (!preset) return;
    // The preset replaces every field, its name included.
    working_theme = *preset;
    _show_working_values();
    _update_preview();
    _apply_live_theme();
}

void ThemeEditor::_reset_theme() {
    // Restores the opening theme in the controls and preview only. No preview is sent here, so the
    // window keeps the last theme sent until the next edit.
    working_theme = current_theme;
    _show_working_values();
    _update_preview();
}

void ThemeEditor::_apply_live_theme() {
    try {
        // Every exception from the callback is swallowed, so a failure while recolouring never
        // interrupts editing.
        if (on_apply_callback) on_apply_callback(working_theme, true);
    } catch (...) {
    }
}

void ThemeEditor::_update_preview() {
    auto* layout = static_cast<QVBoxLayout*>(m_preview_frame->layout());
    // Removes items from index 1 until only the title is left; each removed widget is passed to
    // deleteLater.
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(1);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const Theme& t = working_theme;
    m_preview_frame->setStyleSheet(
        QString("QFrame#theme_preview { background: %1; }").arg(t.bg_color));
    // The opening theme's accent, unless it cannot be read on this background.
    const QString accent =
        contrast_ratio(QColor(current_theme.accent_color), QColor(t.bg_color)) >= 4.5
            ? current_theme.accent_color
            : ui::readable_text_on(t.bg_color);
    m_preview_title->setStyleSheet(
        QString("color: %1; font: bold 18pt Arial; background: transparent;").arg(accent));

    auto* swatches = new QWidget(m_preview_frame);
    swatches->setObjectName("preview_swatches");
    auto* row = new QHBoxLayout(swatches);
    row->setContentsMargins(20, 20, 20, 20);
    const std::vector<std::pair<QString, QString>> items{
        {QString::fromUtf8("\U0001F3A8\nBG"), t.bg_color},
        {QString::fromUtf8("\U0001F4E6\nPanel"), t.fg_color},
        {QString::fromUtf8("\u270F\uFE0F\nInput"), t.entry_color},
        {QString::fromUtf8("\U0001F4D1\nTab"), t.tab_fg_color},
        {QString::fromUtf8("\U0001F4DC\nScroll"), t.scroll_color},
        {QString::fromUtf8("\u2501\u2501\nBorder"), t.border_color},
        {QString::fromUtf8("\u2B50\nAccent"), t.accent_color},
        {QString::fromUtf8("\u2713\nSuccess"), t.success_color},
        {QString::fromUtf8("\u26A0\uFE0F\nWarn"), t.warning_color},
        {QString::fromUtf8("\u2715\nError"), t.error_color},
    };
    // Each cell is a 50 by 50 square in the sample colour, edged in the working border colour,
    // above a caption in the working text colour.
    for (const auto& [caption, colour] : items) {
        auto* cell = new QVBoxLayout;
        auto* square = new QFrame(swatches);
        square->setObjectName("preview_square");
        square->setFixedSize(50, 50);
        square->setStyleSheet(QString("QFrame#preview_square { background: %1; border: 2px solid "
                                      "%2; }")
                                  .arg(colour, t.border_color));
        auto* text = styled_label(
            caption,
            QString("color: %1; font: 8pt Arial; background: transparent;").arg(t.text_color),
            swatches);
        text->setAlignment(Qt::AlignHCenter);
        cell->addWidget(square, 0, Qt::AlignHCenter);
        cell->addWidget(text);
        row->addLayout(cell);
    }
    layout->addWidget(swatches);

    // The card sits in a holder whose margins pad it; the holder gets stretch 1 and fills the rest
    // of the preview.
    auto* holder = new QWidget(m_preview_frame);
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(20, 20, 20, 20);
    auto* card = new QFrame(holder);
    card->setObjectName("preview_card");
    card->setStyleSheet(QString("QFrame#preview_card { background: %1; border-radius: 8px; "
                                "border: 2px solid %2; }")
                            .arg(t.fg_color, t.border_color));
    auto* c = new QVBoxLayout(card);
    // Sizes come from the working theme, so the sample text grows and shrinks as the sliders move.
    const QString base_font = QString("%1pt Arial").arg(t.font_size_base);
    c->addWidget(styled_label(QString::fromUtf8("\U0001F4CB Component Preview"),
                              QString("color: %1; font: bold %2pt Arial; background: transparent;")
                                  .arg(t.accent_color)
                                  .arg(t.font_size_title),
                              card));
    auto* buttons_row = new QHBoxLayout;
    // Each sample's text is black or white, whichever reads on its colour.
    const std::vector<std::pair<QString, QString>> samples{
        {QString::fromUtf8("\u2713 Success"), t.success_color},
        {QString::fromUtf8("\u26A0\uFE0F Warning"), t.warning_color},
        {"Primary", t.button_color},
        {QString::fromUtf8("\u2715 Error"), t.error_color},
    };
    for (const auto& [text, colour] : samples) {
        const QString ink = ui::readable_text_on(colour);
        auto* b = new QPushButton(text, card);
        b->setAutoDefault(false);
        b->setStyleSheet(QString("QPushButton { background: %1; color: %2; font: bold %3; "
                                 "border: none; border-radius: 6px; padding: 6px 12px; }")
                             .arg(colour, ink, base_font));
        buttons_row->addWidget(b);
    }
    c->addLayout(buttons_row);
    c->addWidget(styled_label("Sample Input Field:",
                              QString("color: %1; font: bold %2pt Arial; background: transparent;")
                                  .arg(t.text_color)
                                  .arg(t.font_size_label),
                              card));
    auto* sample = new QLineEdit(card);
    sample->setObjectName("preview_entry");
    sample->setPlaceholderText("Type something...");
    sample->setAccessibleName("Sample Input Field");
    sample->setStyleSheet(QString("QLineEdit { background: %1; border: 1px solid %2; color: %3; "
                                  "font: %4; }")
                              .arg(t.entry_color, t.accent_color, t.text_color, base_font));
    c->addWidget(sample);
    c->addWidget(styled_label(
        QString::fromUtf8("Main text at %1pt  \u2022  Secondary text in lighter color")
            .arg(t.font_size_base),
        QString("color: %1; font: %2; background: transparent;").arg(t.text_color, base_font),
        card));
    c->addWidget(styled_label(
        QString::fromUtf8("\U0001F4CA Font Sizes: Base %1pt | Label %2pt | Title %3pt")
            .arg(t.font_size_base)
            .arg(t.font_size_label)
            .arg(t.font_size_title),
        QString("color: %1; font: 9pt Arial; background: transparent;").arg(t.secondary_text),
        card));
    c->addStretch(1);
    holder_layout->addWidget(card);
    layout->addWidget(holder, 1);
}

// Opens a separate modal name window instead of saving at once; the save itself happens in
// _save_named when its button is pressed.
QDialog* ThemeEditor::_save_and_apply_theme() {
    auto* window = new QDialog(this);
    window->setObjectName("save_theme_window");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Save Theme");
    window->setFixedSize(450, 220);
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(styled_label(QString::fromUtf8("\U0001F4BE Save this theme with a name:"),
                                   "font: bold 14pt Arial;", window));
    auto* name = ui::entry(window, "Theme name");
    name->setPlaceholderText("My Custom Theme");
    name->setFixedWidth(300);
    name->setFont(QFont("Arial", 12));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto* save = coloured_button(QString::fromUtf8("\u2713 Save Theme"), "#06D6A0", "#05A377",
                                 "bold 12pt Arial");
    save->setParent(window);
    save->setFixedHeight(40);
    // Made the default button, so pressing Enter in the name field saves.
    save->setDefault(true);
    layout->addWidget(save);
    // The connection's context is the name window, so the connection ends when that window deletes
    // itself on close.
    connect(save, &QPushButton::clicked, window,
            [this, window, name] { _save_named(window, name); });
    window->show();
    name->setFocus();
    return window;
}

void ThemeEditor::_save_named(QDialog* window, QLineEdit* name) {
    const QString text = name->text().trimmed();
    // A blank or whitespace-only name keeps the window open with a warning.
    if (text.isEmpty()) {
        m_manager.dialogs().message_box(window, Dialogs::Box::Warning, "Empty Name",
                                        "Please enter a theme name");
        return;
    }
    Theme saved = working_theme;
    saved.name = text;
    // Saves a copy named as typed. On failure save_theme has already shown the error, and the
    // window stays open for another try.
    if (!m_manager.save_theme(saved)) return;
    // Only after a successful save does the working theme take the new name.
    working_theme.name = text;
    m_manager.dialogs().message_box(window, Dialogs::Box::Information,
                                    QString::fromUtf8("\u2713 Success"),
                                    QString("Theme '%1' saved!").arg(text));
    window->close();
    // Sent as final rather than as a preview, after the name window is closed; the controller's
    // callback then saves and shows its notification.
    if (on_apply_callback) on_apply_callback(working_theme, false);
}

ThemeEditor* open_theme_editor(QWidget* parent, const Theme& current,
                               ThemeEditor::ApplyCallback callback, ThemeManager& manager) {
    // The editor deletes itself on close, so the returned pointer is valid only while it is open.
    auto* editor = new ThemeEditor(parent, current, std::move(callback), manager);
    editor->show();
    return editor;
}

}  // namespace quorvik
