/*
 * A dialog for pasting many site rows, one per line, in the pipe-separated form its label shows.
 * "Paste Example" fills the box with sample rows. "Add All Sites" hands the raw text to the on_add
 * callback and closes only when that callback returns true. The dialog itself parses nothing.
 * Cancel closes it, and it deletes itself on close.
 */
#include "app/backlinks/bulk_add_dialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ui_kit.h"

namespace quorvik {

namespace {

QPushButton* coloured_button(QWidget* parent, const QString& label, const char* colour,
                             const char* hover) {
    // Auto-default is turned off so that no button becomes the default one that Enter would press.
    auto* b = new QPushButton(label, parent);
    b->setAutoDefault(false);
    ui::set_button_colour(b, colour, hover);
    // The padding is appended after set_button_colour's style sheet, so the colours are kept.
    b->setStyleSheet(b->styleSheet() + "QPushButton { padding: 6px 14px; }");
    return b;
}

}  // namespace

// Four sample rows in the Name | Signup URL | Profile URL | Type form, joined by newlines.
QString BulkAddDialog::example_rows() {
    return QStringList{
        "Business Directory | https://directory.example.com/submit | "
        "https://directory.example.com/profile/yourbrand | Directory",
        "Startup Community | https://startups.example.net/join | "
        "https://startups.example.net/startups/yourbrand | Startup Listing",
        "Industry Forum | https://forum.example.org/register | "
        "https://forum.example.org/u/yourbrand | Forum",
        "Agency Network | https://agencies.example.io/add | "
        "https://agencies.example.io/profile/yourbrand | Community",
    }
        .join("\n");
}

BulkAddDialog::BulkAddDialog(QWidget* parent, Add on_add)
    : QDialog(parent), m_on_add(std::move(on_add)) {
    setObjectName("bulk_add_dialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Bulk Add Sites (50+)");
    resize(900, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* header =
        new QLabel(QString::fromUtf8("📋 Bulk Add Sites\n(CSV or Tab-Separated Format)"), this);
    QFont hf = header->font();
    hf.setPointSize(16);
    hf.setBold(true);
    header->setFont(hf);
    layout->addWidget(header);

    auto* instructions = new QLabel(
        "Format: Name | Signup URL | Profile URL | Type (optional)\n"
        "Example:\n"
        "Business Directory | https://directory.example.com/signup | "
        "https://directory.example.com/profile/yourbrand | Directory",
        this);
    instructions->setObjectName("instructions");
    instructions->setAlignment(Qt::AlignLeft);
    instructions->setWordWrap(true);
    instructions->setStyleSheet("color: #B0B0B0; font-size: 9pt;");
    layout->addWidget(instructions);

    m_text_box = ui::text_box(this, "Sites to Add", {}, ui::BULK_PASTE_MAX_CHARS);
    m_text_box->setObjectName("bulk_text");
    // A fixed-width font keeps the pipe-separated columns lined up.
    m_text_box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_text_box, 1);

    auto* row = new QHBoxLayout();
    QPushButton* paste_example_button =
        coloured_button(this, QString::fromUtf8("📝 Paste Example"), "#FF6B35", "#E55A2B");
    QPushButton* add_button =
        coloured_button(this, QString::fromUtf8("✓ Add All Sites"), "#06D6A0", "#05A377");
    auto* cancel_button = new QPushButton(QString::fromUtf8("✕ Cancel"), this);
    cancel_button->setAutoDefault(false);
    row->addWidget(paste_example_button);
    row->addWidget(add_button);
    row->addStretch(1);
    row->addWidget(cancel_button);
    layout->addLayout(row);

    connect(paste_example_button, &QPushButton::clicked, this,
            [this] { m_text_box->setPlainText(example_rows()); });
    connect(add_button, &QPushButton::clicked, this, &BulkAddDialog::_add_all);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
}

// m_on_add gets the whole text and decides what counts as taken.
void BulkAddDialog::_add_all() {
    // The text stays in the box unless the rows were taken.
    if (m_on_add(m_text_box->toPlainText())) close();
}

}  // namespace quorvik
