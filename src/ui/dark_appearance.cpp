#include "ui/dark_appearance.h"

#include <QApplication>
#include <QColor>
#include <QStyleFactory>
#include <QToolTip>

namespace quorvik::ui {

QPalette dark_palette() {
    const QColor window("#2B2B2B");
    const QColor base("#1E1E1E");
    const QColor text("#E6E6E6");
    const QColor highlight("#2A82DA");
    // Greyed text stays legible without looking active.
    const QColor disabled("#8C8C8C");

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor("#262626"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor("#353535"));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor("#FF6B6B"));
    p.setColor(QPalette::ToolTipBase, QColor("#3A3A3A"));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor("#9A9A9A"));
    p.setColor(QPalette::Highlight, highlight);
    // Black reads on this blue (5.3:1); white would not reach 4.5:1.
    p.setColor(QPalette::HighlightedText, QColor("#000000"));
    // Links sit on window and base colours: a lighter blue reads on both.
    p.setColor(QPalette::Link, QColor("#5DADE2"));
    p.setColor(QPalette::LinkVisited, QColor("#B48EDB"));
    p.setColor(QPalette::Light, QColor("#4A4A4A"));
    p.setColor(QPalette::Midlight, QColor("#3C3C3C"));
    p.setColor(QPalette::Mid, QColor("#262626"));
    p.setColor(QPalette::Dark, QColor("#1A1A1A"));
    p.setColor(QPalette::Shadow, QColor("#000000"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor("#505050"));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    return p;
}

void use_dark_appearance() {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    const QPalette palette = dark_palette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
}

}  // namespace quorvik::ui
