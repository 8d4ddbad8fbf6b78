// The help dialog of each main tab.
#include "appearance/tab_help.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace quorvik;

namespace {

// Section titles, emoji included, are the keys of section_items, so they must match the dialog's
// text exactly.
const QString WHAT = QString::fromUtf8("\u2753 What is this tab?");
const QString WHY = QString::fromUtf8("\U0001F4AA Why do I need this?");
const QString HOW = QString::fromUtf8("\U0001F3AF How to use it");
const QString QUICK = QString::fromUtf8("\u26a1 Quick Actions");
const QString TIPS = QString::fromUtf8("\U0001F4A1 Pro Tips");
const QString NEXT = QString::fromUtf8("\U0001F449 Next Step");

}  // namespace

// For each of the four tabs, the dialog's title, header and per-section item counts are checked
// against the content table.
TEST(TabHelp, EachTabShowsItsTitleHeaderAndSections) {
    const struct {
        const char* tab;
        const char* title;
        const char* header;
        int how, quick, tips;
    } cases[] = {
        {"Profile Backlinks", "Help - Profile Backlinks Tab", "LINKS Profile Backlinks Tab", 6, 5,
         4},
        {"SEO + Schema", "Help - SEO + Schema Tab", "SEO SEO + Schema Tab", 6, 3, 4},
        {"Outreach Emails", "Help - Outreach Emails Tab", "EMAIL Outreach Emails Tab", 6, 3, 4},
        {"Profile Creation", "Help - Profile Creation Tab", "PROFILES Profile Creation Tab", 7, 5,
         5},
    };
    // Exactly four tabs have help; any other name, such as "Themes" at the end, makes
    // show_tab_help return null.
    EXPECT_EQ(TAB_HELP_CONTENT.size(), 4);
    QWidget owner;
    owner.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // show_tab_help opens a modal dialog and returns it; the QPointer tracks its deletion
        // after "Got it".
        QPointer<TabHelpDialog> d = show_tab_help(&owner, c.tab);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->windowTitle(), c.title);
        EXPECT_EQ(d->size(), QSize(800, 900));
        EXPECT_EQ(d->header_label->text(), c.header);
        EXPECT_EQ(d->section_items.value(WHAT).size(), 1);
        EXPECT_EQ(d->section_items.value(WHY).size(), 1);
        EXPECT_EQ(d->section_items.value(HOW).size(), c.how);
        EXPECT_EQ(d->section_items.value(QUICK).size(), c.quick);
        EXPECT_EQ(d->section_items.value(TIPS).size(), c.tips);
        EXPECT_EQ(d->section_items.value(NEXT).size(), 1);
        const TabHelpRecord& record = TAB_HELP_CONTENT[c.tab];
        EXPECT_EQ(d->section_items.value(WHAT)[0]->text(), record.what);
        EXPECT_EQ(d->section_items.value(NEXT)[0]->text(), record.next_step);
        // Items are shown as written: the how lines carry their own numbers.
        const auto how = d->section_items.value(HOW);
        for (int i = 0; i < how.size(); ++i) {
            // Numbers come from the stored text, not from the dialog: item i must start with "i+1.
            // ", so the first reads "1. ".
            EXPECT_TRUE(how[i]->text().startsWith(QString("%1. ").arg(i + 1))) << i;
            EXPECT_EQ(how[i]->text(), record.how[i]);
        }
        QTest::mouseClick(d->got_it_button, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
    }
    EXPECT_EQ(show_tab_help(&owner, "Themes"), nullptr);
}

TEST(TabHelp, TextsAreVerbatim) {
    const TabHelpRecord& seo = TAB_HELP_CONTENT["SEO + Schema"];
    EXPECT_EQ(seo.why,
              "Clean SEO inputs help search engines understand topic relevance and "
              "improve ranking opportunities.");
    EXPECT_EQ(seo.quick_actions[0],
              "Generate SEO Package: Build recommendations from current input");
    const TabHelpRecord& profiles = TAB_HELP_CONTENT["Profile Creation"];
    EXPECT_EQ(profiles.tips[1],
              "Use 'Low' variation for consistency, 'High' for maximum uniqueness.");
    EXPECT_EQ(profiles.next_step,
              "Select one platform, click 'Open URL' to verify page, then run 'AutoFill'.");
    EXPECT_EQ(TAB_HELP_CONTENT["Outreach Emails"].how[3], "4. Generate draft email.");
    EXPECT_EQ(
        TAB_HELP_CONTENT["Profile Backlinks"].tips[2],
        "If a site needs CAPTCHA or email confirmation, complete it in browser and continue.");
    // Icons are plain capital letters, not symbols; the header joins icon and tab name, for
    // example "SEO SEO + Schema Tab".
    for (const auto& record : TAB_HELP_CONTENT) {
        EXPECT_TRUE(QRegularExpression("^[A-Z]+$").match(record.icon).hasMatch())
            << record.icon.toStdString();
    }
}

// The longest tab's content must scroll inside the dialog while the "Got it" button stays outside
// the scroll area.
TEST(TabHelp, LongContentScrollsWhileTheButtonStaysVisible) {
    QWidget owner;
    owner.show();
    QPointer<TabHelpDialog> d = show_tab_help(&owner, "Profile Creation");
    ASSERT_NE(d, nullptr);
    // The short wait lets the layout settle before sizes and positions are measured.
    QTest::qWait(50);
    // Every wrapped text fits the window's width.
    for (const auto& labels : d->section_items) {
        for (QLabel* label : labels) {
            EXPECT_TRUE(label->wordWrap());
            // Maps each label's right edge into dialog coordinates, which must not pass the
            // dialog's width.
            EXPECT_LE(label->mapTo(d.data(), QPoint(label->width(), 0)).x(), d->width());
        }
    }
    QScrollBar* bar = d->scroll_area->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "the sections are taller than the window";
    // Scrolling to the bottom must not move the button, which is checked to lie wholly within the
    // dialog's rect.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(d->got_it_button->isVisible());
    const QRect button(d->got_it_button->mapTo(d.data(), QPoint()), d->got_it_button->size());
    EXPECT_TRUE(d->rect().contains(button));
    EXPECT_EQ(d->got_it_button->height(), 50);
    d->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));

    // Reopening builds a fresh dialog, and its Pro Tips still holds five items.
    QPointer<TabHelpDialog> again = show_tab_help(&owner, "Profile Creation");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->section_items.value(TIPS).size(), 5);
    again->close();
}
