// The site dialog through its real widgets, and opening a site in the
// browser chosen in the tab.
#include "app/backlinks/site_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app_harness.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Polls until the app holds a site dialog that is also visible, and returns null if wait_until
// gives up, so every caller checks with ASSERT_NE before touching a widget.
SiteDialog* wait_for_dialog(App& a) {
    if (!wait_until([&] { return a.site_dialog() && a.site_dialog()->isVisible(); })) {
        return nullptr;
    }
    return a.site_dialog();
}

// Selecting all and pressing Delete clears any prefilled value, then real key clicks type the new
// text, so the field gets the same edits a user's typing would; an empty text simply leaves the
// field cleared.
void type_into(QLineEdit* entry, const QString& text) {
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

// Stand-in browser programs first on PATH; each writes its arguments, one
// per line, to "<name>.args" beside itself.
class FakeBrowsers {
  public:
    // PATH is saved before anything changes so the destructor can put it back; each name in the
    // list becomes one shell script in the temporary directory.
    explicit FakeBrowsers(const QStringList& names) : m_old_path(qgetenv("PATH")) {
        for (const QString& name : names) {
            QFile script(m_dir.path() + "/" + name);
            script.open(QIODevice::WriteOnly);
            const QString out = m_dir.path() + "/" + name + ".args";
            // The script writes to "<name>.args.tmp" and then moves it onto "<name>.args", so the
            // .args file that arguments() waits for appears only when it is complete; printf
            // '%s\n' prints each argument as given, one per line.
            script.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                 "> '%1.tmp' && /bin/mv '%1.tmp' '%1'\n")
                             .arg(out)
                             .toUtf8());
            // Owner execute permission lets the shell run the script when it is found on PATH.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the stand-ins: the machine's real browsers must not start.
        qputenv("PATH", m_dir.path().toUtf8());
    }
    // Puts back the PATH saved at construction, so later tests find the usual programs again.
    ~FakeBrowsers() { qputenv("PATH", m_old_path); }

    // The arguments `name` received, once it has run.
    QStringList arguments(const QString& name) const {
        const QString path = m_dir.path() + "/" + name + ".args";
        // Waits for the .args file to appear, with 5000 as the limit; if it never appears the
        // result is the single line "<not started>", so the comparison in the test fails and shows
        // that value.
        if (!wait_until([&] { return QFile::exists(path); }, 5000)) return {"<not started>"};
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Every argument ends with a newline, so the split leaves one empty element at the end,
        // removed next; for example "--\nurl\n" splits to {"--", "url", ""} and becomes {"--",
        // "url"}.
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

  private:
    // Holds the scripts and their .args files; all of them are deleted together when the object is
    // destroyed.
    QTemporaryDir m_dir;
    QByteArray m_old_path;
};

}  // namespace

TEST(SiteDialog, NewSiteStartsFromTheBrandAndRefusesBlankNameOrUrl) {
    TempBase dir;
    Json c =
        state_with_sites(Json::array({Json{{"name", "old"}, {"signup_url", "https://o.test"}}}));
    // These brand defaults in the profile section are the values a new site's fields start from,
    // as checked after the dialog opens.
    c["profile"]["default_anchor_text"] = "Acme Tools";
    c["profile"]["default_target_url"] = "https://acme.test";
    c["profile"]["extra_link_2_label"] = "Blog";
    dir.write_json("data/config.json", c);
    App a(dir);
    a.click("Add Site");
    a.click("Add Site");  // before the first one shows and blocks the window
    ASSERT_NE(a.site_dialog(), nullptr);
    EXPECT_FALSE(a.site_dialog()->isVisible());  // revealed a moment later
    // Only one dialog exists even though Add Site was clicked twice.
    EXPECT_EQ(a.m().window()->findChildren<SiteDialog*>().size(), 1);
    SiteDialog* d = wait_for_dialog(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Add Site");
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_EQ(find<QLineEdit>(d, "anchor_text")->text(), "Acme Tools");
    EXPECT_EQ(find<QLineEdit>(d, "target_url")->text(), "https://acme.test");
    EXPECT_EQ(find<QLineEdit>(d, "extra_link_2_label")->text(), "Blog");
    EXPECT_EQ(find<QLineEdit>(d, "name")->text(), "");
    EXPECT_EQ(find<QComboBox>(d, "platform_type")->currentText(), "Profile");
    EXPECT_EQ(find<QComboBox>(d, "status")->currentText(), "Queued");
    EXPECT_FALSE(find<QCheckBox>(d, "backlink_verified")->isChecked());

    // Each refusal fills the name, signup and profile fields and saves; exactly one message must
    // appear, the dialog must stay open, and the single stored site must stay alone.
    struct Refusal {
        const char* name;
        const char* signup;
        const char* profile;
        const char* title;
        const char* message;
    };
    // A name made only of spaces counts as blank, and a signup URL made only of spaces with an
    // empty profile URL counts as no URL at all.
    const Refusal refusals[] = {
        {"   ", "https://new.test/join", "", "Missing Name", "Enter a site name."},
        {"New Dir", "  ", "", "Missing URL", "Enter at least one site URL."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.title);
        // Cleared each round so that shown[0] is the message from this round.
        a.dialogs->shown.clear();
        type_into(find<QLineEdit>(d, "name"), r.name);
        type_into(find<QLineEdit>(d, "signup_url"), r.signup);
        type_into(find<QLineEdit>(d, "profile_url"), r.profile);
        QTest::mouseClick(find_button(d, "Save Site"), Qt::LeftButton);
        ASSERT_EQ(a.dialogs->shown.size(), 1u);
        EXPECT_EQ(a.dialogs->shown[0].title, r.title);
        EXPECT_EQ(a.dialogs->shown[0].message, r.message);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(a.m().state().sites.size(), 1u);
    }

    // A profile URL alone is enough; everything is stored trimmed.
    a.dialogs->shown.clear();
    type_into(find<QLineEdit>(d, "name"), "  New Dir ");
    type_into(find<QLineEdit>(d, "signup_url"), "");
    type_into(find<QLineEdit>(d, "profile_url"), " https://new.test/u/acme ");
    find<QComboBox>(d, "status")->setCurrentText("Submitted");
    find<QCheckBox>(d, "backlink_verified")->setChecked(true);
    QTest::keyClicks(find<QPlainTextEdit>(d, "notes"), "  call back  ");
    // The QPointer becomes null once the dialog is deleted, which is how the test sees that saving
    // closed it; after this point the raw pointer d must not be used.
    QPointer<SiteDialog> guard(d);
    QTest::mouseClick(find_button(d, "Save Site"), Qt::LeftButton);
    EXPECT_TRUE(a.dialogs->shown.empty());
    EXPECT_TRUE(wait_until([&] { return guard.isNull(); }));

    ASSERT_EQ(a.m().state().sites.size(), 2u);
    // Index 1 because the new site is appended after the stored "old" one; the new site also
    // becomes the selected row, as checked below.
    const BacklinkSite& s = *a.m().state().sites[1];
    EXPECT_EQ(s.name, "New Dir");
    EXPECT_EQ(s.profile_url, "https://new.test/u/acme");
    EXPECT_EQ(s.status, "Submitted");
    EXPECT_TRUE(s.backlink_verified);
    EXPECT_EQ(s.notes, "call back");
    // The anchor text is not stored blank: it keeps the brand value that was prefilled in the
    // dialog.
    EXPECT_EQ(s.anchor_text, "Acme Tools");
    EXPECT_EQ(s.last_processed, "");
    EXPECT_EQ(a.selected_rows(), std::vector<int>{1});
    EXPECT_TRUE(a.details().startsWith("Name: New Dir\n"));
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["sites"][1]["name"], "New Dir");
    // The selection is saved under progress, and the site list is also written to data/sites.json.
    EXPECT_EQ(saved["progress"]["selected_site_index"], 1);
    EXPECT_EQ(dir.read_json("data/sites.json")[1]["name"], "New Dir");
}

TEST(SiteDialog, EditByDoubleClickKeepsProgressAndUnknownOptions) {
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with_sites(Json::array({Json{{"name", "a"}, {"signup_url", "https://a.test"}},
                                      Json{{"name", "b"},
                                           {"signup_url", "https://b.test"},
                                           {"platform_type", "Guestbook"},  // not among the options
                                           {"status", "Failed"},
                                           {"last_processed", "2026-02-03 04:05:06"},
                                           {"last_result", "Timeout"}}})));
    App a(dir);
    // Row 1 is selected first, then double-clicked at its centre; the item rectangle is in
    // viewport coordinates, so the click goes to the viewport.
    a.click_row(1);
    QTreeWidgetItem* item = a.tree()->topLevelItem(1);
    QTest::mouseDClick(a.tree()->viewport(), Qt::LeftButton, {},
                       a.tree()->visualItemRect(item).center());
    SiteDialog* d = wait_for_dialog(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Edit Site");
    EXPECT_EQ(find<QLineEdit>(d, "name")->text(), "b");
    // "Guestbook" is not among the menu's options, yet it is shown as the current text, so opening
    // the dialog does not replace a stored value with a listed one.
    EXPECT_EQ(find<QComboBox>(d, "platform_type")->currentText(), "Guestbook");
    EXPECT_EQ(find<QComboBox>(d, "status")->currentText(), "Failed");

    type_into(find<QLineEdit>(d, "tags"), "forum");
    find<QComboBox>(d, "status")->setCurrentText("Queued");
    QTest::mouseClick(find_button(d, "Save Site"), Qt::LeftButton);
    ASSERT_EQ(a.m().state().sites.size(), 2u);
    const BacklinkSite& s = *a.m().state().sites[1];
    EXPECT_EQ(s.tags, "forum");
    EXPECT_EQ(s.status, "Queued");
    EXPECT_EQ(s.platform_type, "Guestbook");
    // The progress fields keep their values after an edit that changed only the tags and the
    // status.
    EXPECT_EQ(s.last_processed, "2026-02-03 04:05:06");
    EXPECT_EQ(s.last_result, "Timeout");
    EXPECT_EQ(a.row_texts(1)[1], "Queued");
    EXPECT_EQ(dir.read_json("data/config.json")["sites"][1]["tags"], "forum");

    // Closing the window discards the changes.
    a.click("Edit Site");
    d = wait_for_dialog(a);
    ASSERT_NE(d, nullptr);
    type_into(find<QLineEdit>(d, "name"), "discarded");
    // Closing without Save leaves the stored name as it was.
    d->close();
    EXPECT_EQ(a.m().state().sites[1]->name, "b");
}

TEST(OpenSiteOnly, NamedBrowserGetsTheUrlAsOneArgumentAfterTheEndOfOptions) {
    FakeBrowsers fakes({"chrome", "msedge", "firefox"});
    // The URL holds &, a space, ; and $(...), so any word splitting or command substitution would
    // show up as a changed argument list in the .args file.
    const std::string url = "https://dir.test/join?ref=acme&utm_source=a b&utm_medium=x;y&z=$(id)";
    const std::pair<const char*, const char*> cases[] = {
        {"Chrome", "chrome"}, {"Edge", "msedge"}, {"Firefox", "firefox"}};
    for (const auto& [choice, program] : cases) {
        SCOPED_TRACE(choice);
        TempBase dir;
        dir.write_json(
            "data/config.json",
            state_with_sites(Json::array({Json{
                {"name", "Dir"}, {"signup_url", url}, {"profile_url", "https://dir.test/u"}}})));
        App a(dir);
        a.browser_menu()->setCurrentText(choice);
        // Choosing in the menu writes the choice into the state.
        EXPECT_EQ(a.m().state().browser_choice->get(), choice);
        a.click("Open Site Only");
        // The signup URL first, although the table shows the profile URL.
        EXPECT_EQ(fakes.arguments(program), (QStringList{"--", qs(url)}));
        // Nothing was sent to the system default browser, so the named program alone opened the
        // page.
        EXPECT_TRUE(a.default_browser.empty());

        const BacklinkSite& s = *a.m().state().sites[0];
        EXPECT_EQ(s.status, "In Progress");
        EXPECT_EQ(s.last_processed, "2026-12-16 09:15:00");
        EXPECT_EQ(s.last_result, "Opened in browser for manual profile/backlink creation");
        EXPECT_EQ(a.row_texts(0)[1], "In Progress");
        EXPECT_TRUE(a.details().contains("\nStatus: In Progress\n"));
        EXPECT_EQ(a.profile_log()->toPlainText(), "[09:15:00] Opened site in browser: Dir\n");
        EXPECT_EQ(dir.read_json("data/config.json")["sites"][0]["status"], "In Progress");
    }
}

TEST(OpenSiteOnly, DefaultOrMissingBrowserFallsBackAndNoUrlIsRefused) {
    // With no names PATH becomes an empty directory, so Firefox cannot be found and has to fall
    // back.
    FakeBrowsers none({});
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array(
                       {Json{{"name", "P"}, {"profile_url", " https://p.test/u?a=1&b=2 "}},
                        Json{{"name", "Empty"}, {"status", "Queued"}}})));
    App a(dir);
    // Both the Default choice and a Firefox missing from PATH end with one URL sent to the default
    // browser; P has no signup URL, so the profile URL is the one opened.
    for (const char* choice : {"Default", "Firefox"}) {
        a.default_browser.clear();
        // Setting the state moves the menu, the reverse of the previous test, where the menu set
        // the state.
        a.m().state().browser_choice->set(choice);
        EXPECT_EQ(a.browser_menu()->currentText(), choice);
        a.click("Open Site Only");
        ASSERT_EQ(a.default_browser.size(), 1u) << choice;
        EXPECT_EQ(a.default_browser[0].toString(), "https://p.test/u?a=1&b=2");
    }
    // The fallback to the default browser shows no message.
    EXPECT_TRUE(a.dialogs->shown.empty());

    a.click_row(1);
    a.click("Open Site Only");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Missing URL");
    EXPECT_EQ(a.dialogs->shown[0].message, "Selected site has no URL to open.");
    // The status stays Queued because nothing was opened.
    EXPECT_EQ(a.m().state().sites[1]->status, "Queued");
}
