#include "app/profiles/profile_widgets.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>

namespace quorvik {

QLabel* bold_label(QWidget* parent, const QString& text, int size) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(size);
    f.setBold(true);
    label->setFont(f);
    return label;
}

void style_box(QPlainTextEdit* box, const char* background, const char* text, int lines) {
    QFont f("Courier");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(10);
    box->setFont(f);
    box->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid "
                               "#333; }")
                           .arg(background, text));
    box->setMinimumHeight(lines * QFontMetrics(f).lineSpacing() + 2 * box->frameWidth() + 8);
}

}  // namespace quorvik
