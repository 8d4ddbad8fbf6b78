#pragma once

#include <QDialog>
#include <QMap>
#include <functional>

#include "appearance/theme.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace quorvik {

// Builds a theme: presets, fifteen colours, three font sizes, a live preview,
// and saving under a name. Every change is shown in the application at once
// through the callback (preview flag on); only a save makes it last.
class ThemeEditor : public QDialog {
    Q_OBJECT
  public:
    using ApplyCallback = std::function<void(const Theme&, bool preview)>;

    ThemeEditor(QWidget* parent, const Theme& current, ApplyCallback callback,
                ThemeManager& manager);

    const Theme current_theme;
    Theme working_theme;
    ApplyCallback on_apply_callback;

    void _pick_color(const QString& field);
    void _apply_preset(const QString& name);
    void _update_preview();
    void _apply_live_theme();
    // Opens the "Save Theme" name window; returns it (it deletes itself).
    QDialog* _save_and_apply_theme();
    void _reset_theme();

  private:
    void _build_ui();
    void _add_color_picker(QVBoxLayout* container, const QString& field, const QString& label);
    void _add_font_size_picker(QVBoxLayout* container, const QString& field, const QString& label);
    void _show_working_values();
    void _set_swatch(const QString& field, const QString& colour);
    // Commits the typed text when it is a colour.
    void _on_colour_typed(const QString& field);
    void _on_slider(const QString& field, int value);
    void _save_named(QDialog* window, QLineEdit* name);

    ThemeManager& m_manager;
    QMap<QString, QPushButton*> m_color_swatches;
    QMap<QString, QLineEdit*> m_color_inputs;
    QMap<QString, QSlider*> m_font_inputs;
    QMap<QString, QLabel*> m_font_labels;  // "{size}pt" beside each slider
    QFrame* m_preview_frame = nullptr;
    QLabel* m_preview_title = nullptr;
};

// What the application calls: a ThemeEditor over `parent`, shown at once.
ThemeEditor* open_theme_editor(QWidget* parent, const Theme& current,
                               ThemeEditor::ApplyCallback callback, ThemeManager& manager);

}  // namespace quorvik
