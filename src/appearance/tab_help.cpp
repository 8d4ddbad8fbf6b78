/*
 * Keeps the help text for each tab in a fixed table and shows it in a modal, self-deleting dialog.
 * show_tab_help looks up a tab name in the table and, when it is found, builds a TabHelpDialog
 * from that record. The dialog lays out a coloured title band, a scrolling body of five titled
 * sections plus a next-step box, and a confirm button. Each section's labels are kept in
 * section_items under the section's heading text, so they can be found after construction.
 */
#include "appearance/tab_help.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/ui_kit.h"

namespace quorvik {

// Keys must match the tab name passed to show_tab_help exactly, including letter case. Each record
// holds the dialog title, a short tag shown before it, two prose paragraphs, three lists and a
// closing next step.
const QMap<QString, TabHelpRecord> TAB_HELP_CONTENT = {
    {"Profile Backlinks",
     {"Profile Backlinks Tab",
      "LINKS",
      "Build and manage backlink opportunities where your brand can create profiles or listings "
      "that point back to your website.",
      "Consistent backlinks improve discoverability and help search engines trust your website "
      "over time.",
      {"1. Start with 'Quick Website Setup' and save your brand defaults.",
       "2. Add sites manually or use 'Bulk Add (50+)' for large lists.",
       "3. Fill signup and profile URLs for each target site.",
       "4. Use 'Open Site Only' when you want manual work in browser.",
       "5. Use 'Process Selected' or 'Process Next Queued' for automation.",
       "6. Run 'Verify Selected' or 'Verify All' after publishing backlinks."},
      {"Add Site: Create one site entry", "Bulk Add (50+): Paste many site rows at once",
       "Load Starter Directories: Preload a starter set",
       "Export CSV / Export JSON: Back up your site queue",
       "Open Site Only: Launch URL without automation"},
      {"Begin with 3 to 5 sites to test your process before scaling.",
       "Save often so status and notes stay up to date.",
       "If a site needs CAPTCHA or email confirmation, complete it in browser and continue.",
       "Use tags and notes to track niche, authority, and follow-up tasks."},
      "Click 'Quick Website Setup' first, then add a few sites and run 'Process Selected'."}},
    {"SEO + Schema",
     {"SEO + Schema Tab",
      "SEO",
      "Generate page-level SEO recommendations and structured data to support search "
      "visibility.",
      "Clean SEO inputs help search engines understand topic relevance and improve ranking "
      "opportunities.",
      {"1. Choose a page type that matches your actual page.",
       "2. Enter one primary keyword and several supporting keywords.",
       "3. Add a short excerpt that explains the page's core value.",
       "4. Add FAQ entries based on real customer questions.",
       "5. Generate the package and review title/meta suggestions.",
       "6. Copy output or export JSON for implementation."},
      {"Generate SEO Package: Build recommendations from current input",
       "Copy Output: Copy generated text for publishing", "Export JSON: Save SEO package to file"},
      {"Use intent-focused keywords, not broad single words.",
       "Write for humans first, then refine for search terms.", "Keep metadata concise and clear.",
       "Export JSON snapshots as versioned backups."},
      "Set primary and secondary keywords, then click 'Generate SEO Package'."}},
    {"Outreach Emails",
     {"Outreach Emails Tab",
      "EMAIL",
      "Create outreach drafts for partnerships, placements, and broken-link opportunities.",
      "Outreach increases placement success by combining automation with personalized "
      "messaging.",
      {"1. Select outreach type based on your goal.",
       "2. Pick target site or use selected site from backlinks tab.",
       "3. Fill recipient details and outreach angle.", "4. Generate draft email.",
       "5. Edit tone and specifics before sending.",
       "6. Copy the draft and send from your email client."},
      {"Draft Email: Create a targeted outreach draft",
       "Use Selected Site: Populate target quickly", "Copy Email: Copy final text to clipboard"},
      {"Personalize first line to improve response rate.",
       "Keep messages short and action-oriented.",
       "Use clear asks and concrete benefit statements.",
       "Track follow-ups outside the app if needed."},
      "Select a target site and generate your first outreach draft."}},
    {"Profile Creation",
     {"Profile Creation Tab",
      "PROFILES",
      "Create and manage branded profiles across external platforms with automation plus "
      "manual review steps.",
      "Consistent profiles build authority, trust, and referral traffic.",
      {"1. Select a platform in the queue.",
       "2. Use 'Open URL' for manual prep, or 'AutoFill' for browser automation.",
       "3. Complete any CAPTCHA or verification in browser when prompted.",
       "4. Mark completion and save profile or post URL.",
       "5. Use generated content panel to produce profile copy.",
       "6. Adjust 'Chars/section' and 'Variation' before regenerating.",
       "7. Copy all content or just Bio/Post as needed."},
      {"Open URL: Open submission page without automation",
       "AutoFill: Launch automation for selected platform",
       "Set Credentials: Save platform-specific login details",
       "Generated Content: Auto-generate unique profile text",
       "Copy All / Copy Bio / Copy Post: Fast copy actions"},
      {"Generated content now creates new unique variants on each regenerate.",
       "Use 'Low' variation for consistency, 'High' for maximum uniqueness.",
       "Character limits include spaces and apply per section.",
       "Save profile URLs right after creation to keep tracking accurate.",
       "Use status markers to keep queue progress clear."},
      "Select one platform, click 'Open URL' to verify page, then run 'AutoFill'."}},
};

namespace {

// Labels wrap within the given maximum width and sit top-left. They can be selected with the mouse
// so users can copy help text, but they cannot be edited.
QLabel* wrapped(QWidget* parent, const QString& text, const QString& style, int width) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMaximumWidth(width);
    label->setStyleSheet(style);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

TabHelpDialog::TabHelpDialog(QWidget* parent, const TabHelpRecord& record) : QDialog(parent) {
    // The dialog is deleted on close and shows itself at the end of construction, so callers of
    // show_tab_help need neither show nor free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("tab_help");
    setWindowTitle("Help - " + record.title);
    resize(800, 900);
    // Application modal: other windows ignore input until the dialog closes.
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The object-name selector keeps the band's background and square corners on the frame only,
    // not on the label inside it.
    auto* band = new QFrame(this);
    band->setObjectName("help_header");
    band->setStyleSheet("QFrame#help_header { background: #1a3a52; border-radius: 0; }");
    auto* band_layout = new QVBoxLayout(band);
    band_layout->setContentsMargins(20, 20, 20, 20);
    // The tag and the title are joined with a space, giving for example "LINKS Profile Backlinks
    // Tab".
    header_label = new QLabel(record.icon + " " + record.title, band);
    header_label->setAlignment(Qt::AlignCenter);
    header_label->setStyleSheet(
        "color: white; font-family: Arial; font-size: 28pt; "
        "font-weight: bold; background: transparent;");
    band_layout->addWidget(header_label);
    layout->addWidget(band);

    scroll_area = new QScrollArea(this);
    scroll_area->setObjectName("help_scroll");
    // A resizable widget combined with no horizontal scroll bar keeps the body as wide as the
    // viewport, so long labels wrap and only vertical scrolling happens.
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll_area);
    body->setObjectName("help_body");
    // As with the band, the selector limits the dark background to the body widget itself.
    body->setStyleSheet("QWidget#help_body { background: #222222; }");
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 15);
    body_layout->setSpacing(0);

    // The what and why texts are single paragraphs, wrapped in one-item lists and drawn as prose.
    // The three sections after them are drawn as lists.
    _section(body, body_layout, QString::fromUtf8("\u2753 What is this tab?"), {record.what},
             false);
    _section(body, body_layout, QString::fromUtf8("\U0001F4AA Why do I need this?"), {record.why},
             false);
    _section(body, body_layout, QString::fromUtf8("\U0001F3AF How to use it"), record.how, true);
    _section(body, body_layout, QString::fromUtf8("\u26a1 Quick Actions"), record.quick_actions,
             true);
    _section(body, body_layout, QString::fromUtf8("\U0001F4A1 Pro Tips"), record.tips, true);

    auto* next_box = new QFrame(body);
    next_box->setObjectName("next_step_box");
    next_box->setStyleSheet("QFrame#next_step_box { background: #2a3a4a; border-radius: 8px; }");
    auto* next_layout = new QVBoxLayout(next_box);
    next_layout->setContentsMargins(15, 12, 15, 12);
    const QString next_title = QString::fromUtf8("\U0001F449 Next Step");
    next_layout->addWidget(wrapped(next_box, next_title,
                                   "color: #FFD700; font-family: Arial; font-size: 20pt; "
                                   "font-weight: bold; background: transparent;",
                                   700));
    QLabel* next_text = wrapped(next_box, record.next_step,
                                "color: #E0E0E0; font-family: Arial; font-size: 16pt; "
                                "background: transparent;",
                                700);
    next_layout->addWidget(next_text);
    // Only the next-step text is recorded, under the next-step heading; the box's own title label
    // is not kept in section_items.
    section_items.insert(next_title, {next_text});
    body_layout->addSpacing(20);
    auto* next_row = new QHBoxLayout();
    next_row->setContentsMargins(15, 0, 15, 0);
    next_row->addWidget(next_box);
    body_layout->addLayout(next_row);
    body_layout->addStretch(1);
    scroll_area->setWidget(body);
    layout->addWidget(scroll_area, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(20, 10, 20, 15);
    // Being the default button, Got It is triggered by Enter anywhere in the dialog.
    got_it_button = new QPushButton(QString::fromUtf8("\u2713 Got It!"), this);
    got_it_button->setFixedHeight(50);
    got_it_button->setDefault(true);
    got_it_button->setFont(QFont("Arial", 16, QFont::Bold));
    ui::set_button_colour(got_it_button, "#2E9BDE", "#1a6fa0");
    // Font rules are appended to whatever stylesheet set_button_colour left, so earlier colour
    // rules stay unless a later rule sets the same property.
    got_it_button->setStyleSheet(got_it_button->styleSheet() +
                                 "QPushButton { font-family: Arial; font-size: 16pt; "
                                 "font-weight: bold; }");
    // accept closes the dialog, which then deletes itself.
    connect(got_it_button, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(got_it_button);
    layout->addLayout(row);

    show();
    raise();
    activateWindow();
}

void TabHelpDialog::_section(QWidget* body, QVBoxLayout* layout, const QString& title,
                             const QStringList& items, bool list) {
    layout->addSpacing(20);
    auto* heading = new QLabel(title, body);
    heading->setStyleSheet(
        "color: #FFD700; font-family: Arial; font-size: 20pt; "
        "font-weight: bold; background: transparent;");
    heading->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(heading);
    layout->addSpacing(list ? 10 : 8);
    QList<QLabel*> labels;
    // Items are separated by 5 px, with no gap before the first. An empty list produces a heading
    // on its own and stores an empty list of labels.
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) layout->addSpacing(5);
        QLabel* label = wrapped(body, items[i],
                                list ? "color: #C0C0C0; font-family: Arial; font-size: 15pt; "
                                       "background: transparent;"
                                     : "color: #D0D0D0; font-family: Arial; font-size: 16pt; "
                                       "background: transparent;",
                                720 + (list ? 35 : 20));
        label->setContentsMargins(list ? 35 : 20, 0, 0, 0);
        layout->addWidget(label);
        labels.append(label);
    }
    // insert replaces any earlier entry, so if two sections share a heading only the later one's
    // labels are kept.
    section_items.insert(title, labels);
}

TabHelpDialog* show_tab_help(QWidget* parent, const QString& tab_name) {
    auto it = TAB_HELP_CONTENT.find(tab_name);
    // An unknown tab name builds no dialog and returns null, so callers must check the result
    // before using it.
    if (it == TAB_HELP_CONTENT.end()) return nullptr;
    return new TabHelpDialog(parent, *it);
}

}  // namespace quorvik
