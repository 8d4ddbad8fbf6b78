// The "Outreach Emails" tab driven through its real widgets, with the site
// queue of the first tab behind its target menu.
#include <QLineEdit>
#include <QScrollArea>

#include "appearance/tab_help.h"
#include "generators/outreach.h"
#include "tab_test_helpers.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A site entry with a name and signup and profile URLs; the URLs default to empty strings.
Json named(const char* name, const char* signup = "", const char* profile = "") {
    return Json{{"name", name}, {"signup_url", signup}, {"profile_url", profile}};
}

// Extends the App harness with lookups on the outreach tab's page, page(2), and with helpers that
// press buttons and type the way a user would.
struct OutreachApp : App {
    using App::App;
    OutreachTab& out() { return m().outreach_tab(); }
    // The tab's widgets, on its page.
    QPushButton* out_button(const QString& label) { return find_button(page(2), label); }
    QComboBox* type_menu() { return find<QComboBox>(page(2), "outreach_type"); }
    QComboBox* site_menu() { return find<QComboBox>(page(2), "selected_site_name"); }
    QLineEdit* entry(const char* key) { return find<QLineEdit>(page(2), key); }
    QPlainTextEdit* outreach_output() { return find<QPlainTextEdit>(page(2), "outreach_output"); }
    // A missing button fails the test and returns before the click is tried.
    void press(const QString& label) {
        QPushButton* b = out_button(label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Reads the tab's stored site name, not the menu text; the two differ when a label such as
    // "Dup (3)" is chosen.
    QString target() { return out().outreach_vars["selected_site_name"]->get(); }
    QString output() { return outreach_output()->toPlainText(); }
    // Selecting all and deleting first makes the typed text replace the entry's contents instead
    // of adding to them.
    void type(const char* key, const QString& text) {
        QLineEdit* e = entry(key);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        type_text(e, text);
    }
    // The last notification as "title / message".
    QString last_notice() {
        const auto* s = dialogs->last();
        // Gives an empty string when no notice was recorded.
        return s ? s->title + " / " + s->message : QString();
    }
};

}  // namespace

TEST(OutreachLayout, FieldsCarryTheirLabelsAndAnEmptyQueueHasNoTarget) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    OutreachApp a(dir);

    EXPECT_EQ(menu_items(a.type_menu()), outreach::OUTREACH_TYPES);
    EXPECT_EQ(a.type_menu()->currentText(), "Guest Post");
    // An empty queue leaves the placeholder as the only item, and it is the one shown.
    EXPECT_EQ(menu_items(a.site_menu()), QStringList{"No sites loaded"});
    EXPECT_EQ(a.site_menu()->currentText(), "No sites loaded");
    EXPECT_TRUE(a.output().isEmpty());
    QPushButton* help = a.out_button(QString::fromUtf8("\u2753 Help"));
    ASSERT_NE(help, nullptr);
    // It opens the tab's own help.
    QTest::mouseClick(help, Qt::LeftButton);
    // The help dialog appears later, so the test polls for it.
    ASSERT_TRUE(wait_until([&] { return a.m().window()->findChild<TabHelpDialog*>() != nullptr; }));
    EXPECT_TRUE(a.m().window()->findChild<TabHelpDialog*>()->windowTitle().startsWith("Help - "));
    a.m().window()->findChild<TabHelpDialog*>()->close();

    // The expected keyboard focus order, from the type menu through the inputs and buttons to the
    // draft.
    const std::vector<QWidget*> expected = {
        a.type_menu(),
        a.site_menu(),
        a.entry("recipient_name"),
        a.entry("recipient_role"),
        a.entry("target_page_url"),
        a.entry("broken_link_url"),
        a.entry("angle"),
        a.entry("call_to_action"),
        a.out_button("Draft Outreach Email"),
        a.out_button("Use Selected Site"),
        a.out_button("Copy Email"),
        a.outreach_output(),
    };
    // Pressing Tab one time fewer than the list has entries, starting from the type menu, must
    // visit exactly these widgets in this order.
    EXPECT_EQ(tab_through(a, 2, a.type_menu(), int(expected.size()) - 1), expected);
    const QStringList names = {"Outreach Type",  "Target Site",     "Recipient Name",
                               "Recipient Role", "Target Page URL", "Broken Link URL",
                               "Custom Angle",   "Call To Action"};
    // The first eight widgets, which are the inputs, each carry their label as their accessible
    // name.
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(expected[i]->accessibleName(), names[i]);
    EXPECT_EQ(a.outreach_output()->accessibleName(), "Generated Outreach Email");

    // Nothing to draft for, nothing to copy, no row to use.
    const QByteArray saved = dir.read("data/config.json");
    const std::pair<const char*, const char*> refusals[] = {
        {"Draft Outreach Email", "Missing Site / Choose a target site first."},
        {"Copy Email", "Nothing to Copy / Generate an outreach email first."},
        {"Use Selected Site", "Select Site / Select a site first from the backlinks tab."},
    };
    for (const auto& [button, notice] : refusals) {
        a.press(button);
        EXPECT_EQ(a.last_notice(), notice) << button;
    }
    EXPECT_TRUE(a.output().isEmpty());
    EXPECT_EQ(dir.read("data/config.json"), saved);
}

// The outreach target follows the first tab's selection and is kept valid as the queue changes.
TEST(OutreachTarget, FollowsTheFirstTabAndFallsBackWhenItsSiteIsDeleted) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({named("a"), named("b"), named("c"), named("d")})));
    OutreachApp a(dir);
    // The restored selection is the target.
    EXPECT_EQ(menu_items(a.site_menu()), (QStringList{"a", "b", "c", "d"}));
    // The restored selection is site 0, so the target is "a".
    EXPECT_EQ(a.target(), "a");

    a.click_row(2);
    EXPECT_EQ(a.target(), "c");
    EXPECT_EQ(a.site_menu()->currentText(), "c");
    // Clicking a row saves the new target at once.
    EXPECT_EQ(dir.read_json("data/config.json")["outreach"]["selected_site_name"], "c");

    // A choice made in the menu survives a rebuild that still offers it.
    a.m().tabview()->setCurrentIndex(2);
    choose(a.site_menu(), "d");
    EXPECT_EQ(a.target(), "d");
    a.m().tabview()->setCurrentIndex(0);
    // Duplicate copies the row still selected in the queue ("c") and appends it as "c Copy". The
    // menu is rebuilt, but the menu choice "d" is kept.
    a.click("Duplicate");
    EXPECT_EQ(menu_items(a.site_menu()), (QStringList{"a", "b", "c", "d", "c Copy"}));
    EXPECT_EQ(a.target(), "d");

    // Deleting the target: the site now at the selected position takes over.
    a.click_row(1);
    ASSERT_EQ(a.target(), "b");
    a.click("Delete Site");
    EXPECT_EQ(menu_items(a.site_menu()), (QStringList{"a", "c", "d", "c Copy"}));
    EXPECT_EQ(a.target(), "c");

    // Deleting the last row leaves no selection inside the queue: the first site.
    a.click_row(3);
    ASSERT_EQ(a.target(), "c Copy");
    a.click("Delete Site");
    EXPECT_EQ(a.target(), "a");
    EXPECT_EQ(a.site_menu()->currentText(), "a");

    // Deletes row 0 until the queue is empty; the placeholder then becomes the target text as
    // well.
    while (!a.m().state().sites.empty()) {
        a.click_row(0);
        a.click("Delete Site");
    }
    EXPECT_EQ(menu_items(a.site_menu()), QStringList{"No sites loaded"});
    EXPECT_EQ(a.target(), "No sites loaded");
}

// "Use Selected Site" ignores the menu choice and takes the first tab's selected row. For the page
// URL it takes profile_url when there is one, and signup_url otherwise.
TEST(OutreachTarget, UseSelectedSiteTakesItsProfileOrSignupPage) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array(
                       {named("Both", "https://both.test/join", "https://both.test/u/acme"),
                        named("Signup", "https://signup.test/join")})));
    OutreachApp a(dir);
    a.m().tabview()->setCurrentIndex(2);
    choose(a.site_menu(), "Signup");
    a.press("Use Selected Site");  // row 0 is selected in the first tab
    EXPECT_EQ(a.target(), "Both");
    EXPECT_EQ(a.entry("target_page_url")->text(), "https://both.test/u/acme");

    a.m().tabview()->setCurrentIndex(0);
    a.click_row(1);
    // The target is set to the other site beforehand, to show that the button overrides it.
    a.out().outreach_vars["selected_site_name"]->set("Both");
    a.press("Use Selected Site");
    EXPECT_EQ(a.target(), "Signup");
    EXPECT_EQ(a.entry("target_page_url")->text(), "https://signup.test/join");
    // The button's result is saved at once.
    const Json saved = dir.read_json("data/config.json")["outreach"];
    EXPECT_EQ(saved["selected_site_name"], "Signup");
    EXPECT_EQ(saved["target_page_url"], "https://signup.test/join");
    EXPECT_TRUE(a.dialogs->shown.empty());
}

// When a name repeats, its second occurrence is labelled with " (2)", so each site can be picked
// from the menu.
TEST(OutreachDraft, SitesOfOneNameCanEachBeChosen) {
    TempBase dir;
    Json config = state_with_sites(
        Json::array({named("Dup", "https://one.test/join"), named("Dup", "https://two.test/join"),
                     named("Other", "https://three.test/join")}));
    config["outreach"] = Json{{"outreach_type", "Press Release"}};
    dir.write_json("data/config.json", config);
    OutreachApp a(dir);
    a.m().tabview()->setCurrentIndex(2);
    EXPECT_EQ(menu_items(a.site_menu()), (QStringList{"Dup", "Dup (2)", "Other"}));

    // A stored kind that is none of the three drafts a guest post and stays
    // shown until another is chosen.
    EXPECT_EQ(a.type_menu()->currentText(), "Press Release");
    a.press("Draft Outreach Email");
    // Drafted as a guest post although the menu shows "Press Release".
    EXPECT_TRUE(a.output().startsWith("SUBJECT\nGuest post idea for Dup\n\nBODY\nHi there,\n"));
    choose(a.type_menu(), "Broken-Link Outreach");
    // After a real choice the stored kind is gone, leaving exactly the standard list.
    EXPECT_EQ(menu_items(a.type_menu()), outreach::OUTREACH_TYPES);

    const std::pair<const char*, const char*> cases[] = {
        {"Dup (2)", "two.test"}, {"Dup", "one.test"}, {"Other", "three.test"}};
    // Each label drafts for its own site: the subject names that site's signup domain.
    for (const auto& [choice, domain] : cases) {
        choose(a.site_menu(), choice);
        a.press("Draft Outreach Email");
        EXPECT_TRUE(a.output().startsWith(
            QString("SUBJECT\nPossible broken link on %1\n\nBODY\n").arg(domain)))
            << choice;
    }
    // The file holds the last choice.
    EXPECT_EQ(dir.read_json("data/config.json")["outreach"]["selected_site_name"], "Other");
}

// Label clash: the second "Dup" would become "Dup (2)", but another site already has that name, so
// it is labelled "Dup (3)". The nameless site gets no menu item, giving Dup, Other, Dup (3), Dup
// (2).
TEST(OutreachTarget, AChosenLabelStoresTheSiteNameAndKeepsTheSite) {
    TempBase dir;
    Json config = state_with_sites(Json::array(
        {named("Dup", "https://one.test/join"), named("Other", "https://other.test/join"),
         named("Dup", "https://two.test/join"), named("", "https://nameless.test/join"),
         named("Dup (2)", "https://three.test/join")}));
    config["outreach"] = Json{{"outreach_type", "Broken-Link Outreach"}};
    dir.write_json("data/config.json", config);
    // Returns the second line of the draft, which is the subject.
    auto drafted_for = [](OutreachApp& a) {
        a.press("Draft Outreach Email");
        return a.output().section('\n', 1, 1);
    };
    {
        OutreachApp a(dir);
        a.m().tabview()->setCurrentIndex(2);
        EXPECT_EQ(menu_items(a.site_menu()), (QStringList{"Dup", "Other", "Dup (3)", "Dup (2)"}));
        // The label stores the plain name "Dup" while the draft keeps using the third site,
        // two.test.
        choose(a.site_menu(), "Dup (3)");
        EXPECT_EQ(a.target(), "Dup");
        EXPECT_EQ(a.site_menu()->currentText(), "Dup (3)");
        EXPECT_EQ(drafted_for(a), "Possible broken link on two.test");
        EXPECT_EQ(dir.read_json("data/config.json")["outreach"]["selected_site_name"], "Dup");

        // The queue is redrawn: the same site stays chosen.
        a.m().tabview()->setCurrentIndex(0);
        // Duplicate copies the row selected in the queue (row 0, "Dup") as "Dup Copy", and the
        // rebuilt menu keeps "Dup (3)" chosen.
        a.click("Duplicate");
        EXPECT_EQ(menu_items(a.site_menu()),
                  (QStringList{"Dup", "Other", "Dup (3)", "Dup (2)", "Dup Copy"}));
        EXPECT_EQ(a.site_menu()->currentText(), "Dup (3)");
        EXPECT_EQ(a.target(), "Dup");
        a.m().tabview()->setCurrentIndex(2);
        EXPECT_EQ(drafted_for(a), "Possible broken link on two.test");

        // A site whose name is another's label is its own entry.
        choose(a.site_menu(), "Dup (2)");
        EXPECT_EQ(a.target(), "Dup (2)");
        EXPECT_EQ(drafted_for(a), "Possible broken link on three.test");
        choose(a.site_menu(), "Dup (3)");
        EXPECT_EQ(drafted_for(a), "Possible broken link on two.test");
        // Closing writes the state file before the app is destroyed.
        a.m().on_close();
    }
    // The file holds the site's own name, which stands for its first site.
    EXPECT_EQ(dir.read_json("data/config.json")["outreach"]["selected_site_name"], "Dup");
    // After the restart only the name "Dup" is known, so the first "Dup" site (one.test) is the
    // one used.
    OutreachApp b(dir);
    EXPECT_EQ(b.site_menu()->currentText(), "Dup");
    b.m().tabview()->setCurrentIndex(2);
    EXPECT_EQ(drafted_for(b), "Possible broken link on one.test");
}

// Percent placeholders in names are kept as literal text and not filled in as format arguments.
// With 2 passed, the menu opens on the third site, "%2 off".
TEST(OutreachTarget, NamesAreReadLiterally) {
    TempBase dir;
    Json config = state_with_sites(Json::array({named("Sale %1", "https://one.test/join"),
                                                named("Sale %1", "https://two.test/join"),
                                                named("%2 off", "https://three.test/join")}),
                                   2);
    config["outreach"] = Json{{"outreach_type", "Broken-Link Outreach"}};
    dir.write_json("data/config.json", config);
    OutreachApp a(dir);
    a.m().tabview()->setCurrentIndex(2);
    EXPECT_EQ(menu_items(a.site_menu()), (QStringList{"Sale %1", "Sale %1 (2)", "%2 off"}));
    EXPECT_EQ(a.site_menu()->currentText(), "%2 off");
    // The label "Sale %1 (2)" maps back to the name "Sale %1", yet drafts for the second such
    // site, two.test.
    choose(a.site_menu(), "Sale %1 (2)");
    EXPECT_EQ(a.target(), "Sale %1");
    a.press("Draft Outreach Email");
    EXPECT_TRUE(a.output().startsWith("SUBJECT\nPossible broken link on two.test\n"))
        << a.output().toStdString();
}

// Non-ASCII names pass unchanged into the draft, the clipboard and the state file.
TEST(OutreachCopy, CopiesTheDraftLayoutWithNamesUnchanged) {
    const char* brand = "Café Łódź 東京";
    TempBase dir;
    Json config =
        state_with_sites(Json::array({named("Café Łódź 東京 Forum", "https://forum.test/join")}));
    config["profile"] = Json{{"site_name", brand},
                             {"founder_name", ""},
                             {"email", ""},
                             {"support_email", ""},
                             {"company_description", ""},
                             {"default_target_url", "https://cafe.test/"},
                             {"default_anchor_text", brand},
                             {"extra_link_1_url", ""},
                             {"extra_link_2_url", ""}};
    dir.write_json("data/config.json", config);
    {
        OutreachApp a(dir);
        EXPECT_EQ(a.target(), "Café Łódź 東京 Forum");
        // Typed through key events, as a user would enter them.
        a.type("recipient_name", "Zoë");
        a.type("recipient_role", "editor");
        a.press("Draft Outreach Email");
        const QString expected =
            "SUBJECT\n"
            "Guest post idea for Café Łódź 東京 Forum\n"
            "\n"
            "BODY\n"
            "Hi Zoë,\n"
            "\n"
            "I have been following Café Łódź 東京 Forum and thought it could be relevant for "
            "your editor. I run Café Łódź 東京.\n"
            "\n"
            "I think the fit is strong because your audience would find value in what "
            "Café Łódź 東京 offers.\n"
            "\n"
            "Relevant background links:\n"
            "- Café Łódź 東京: https://cafe.test/\n"
            "\n"
            "If any of these angles fit, I can send over a short outline and tailor it to your "
            "editorial style.\n"
            "\n"
            "Best,\n"
            "Café Łódź 東京\n"
            "Café Łódź 東京";
        EXPECT_EQ(a.output(), expected);

        // The user's own edits are part of what is copied; blanks around are not.
        QPlainTextEdit* out = a.outreach_output();
        // Trailing blank lines are added, and the copy drops them: the clipboard equals the draft
        // exactly.
        out->moveCursor(QTextCursor::End);
        type_text(out, "\n\n");
        a.press("Copy Email");
        EXPECT_EQ(clipboard_text(), expected);
        EXPECT_EQ(a.last_notice(), "Copied / Outreach email copied to clipboard.");
        // Text after those blank lines is kept, along with the blank lines between it and the
        // draft.
        out->moveCursor(QTextCursor::End);
        type_text(out, "P.S. Dziękuję");
        a.press("Copy Email");
        EXPECT_EQ(clipboard_text(), expected + "\n\nP.S. Dziękuję");
        // Saved explicitly, since this scope never calls on_close.
        ASSERT_TRUE(a.m()._save_config());
    }
    // The state file carries the names through a restart.
    OutreachApp again(dir);
    EXPECT_EQ(again.entry("recipient_name")->text(), "Zoë");
    EXPECT_EQ(again.target(), "Café Łódź 東京 Forum");
    EXPECT_TRUE(again.output().isEmpty());
}

// The laid-out tab fits the fixed-width window. Set QUORVIK_SCREENSHOT to a
// file name to keep a picture of it.
TEST(OutreachLook, TabFitsTheWindowAndTheDraftIsDark) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({named("Hub", "https://hub.test/join")})));
    OutreachApp a(dir);
    a.m().tabview()->setCurrentIndex(2);
    a.press("Draft Outreach Email");
    QTest::qWait(50);

    QWidget* root = a.m().window();
    // Each button on the page lies within the window's width and is no narrower than its minimum
    // size hint.
    for (QPushButton* b : a.page(2)->findChildren<QPushButton*>()) {
        const QRect r(b->mapTo(root, QPoint(0, 0)), b->size());
        EXPECT_GE(r.left(), 0) << b->text().toStdString();
        EXPECT_LE(r.right(), root->width()) << b->text().toStdString();
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
    }
    auto* scroll = root->findChild<QScrollArea*>("outreach_inputs_scroll");
    ASSERT_NE(scroll, nullptr);
    // The inputs' scroll area keeps a fixed width of 520.
    EXPECT_EQ(scroll->width(), 520);
    const QRect out(a.outreach_output()->mapTo(root, QPoint()), a.outreach_output()->size());
    EXPECT_LE(out.right(), root->width());
    // A pixel near the bottom-right corner of the viewport is read, where no text is drawn, to
    // check the draft's background colour.
    const QImage image = a.outreach_output()->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5).name(), "#1e1e1e");
    EXPECT_EQ(a.outreach_output()->palette().color(QPalette::Text).name(), "#ffe3aa");

    if (const QByteArray path = qgetenv("QUORVIK_SCREENSHOT"); !path.isEmpty()) {
        // The picture's name is derived from the given path, e.g. "shot.png" becomes
        // "shot-outreach.png"; a path without ".png" is used as it stands.
        root->grab().save(QString::fromLocal8Bit(path).replace(".png", "-outreach.png"));
    }
}
