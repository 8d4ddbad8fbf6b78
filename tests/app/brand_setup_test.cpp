// Brand templates, the website brand setup dialog and the profile library,
// driven through the real tab, menu and dialog; the state file on disk.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/backlinks/brand_setup_dialog.h"
#include "app_harness.h"
#include "appearance/onboarding_wizard.h"
#include "core/csv.h"
#include "core/secrets.h"
#include "core/templates.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

const Json& default_template() {
    return TEMPLATES["Default"];
}

BrandSetupDialog* open_setup(App& a) {
    a.click("Quick Website Setup");
    // Clicks the tab's button, then waits until the brand part of the tab holds the dialog and it
    // is shown. The pointer is checked before isVisible, so a dialog that does not exist yet just
    // keeps the wait going. Returns nullptr on timeout, so every caller asserts on it before use.
    if (!wait_until([&] {
            return a.tab().brand().brand_setup_dialog &&
                   a.tab().brand().brand_setup_dialog->isVisible();
        })) {
        return nullptr;
    }
    return a.tab().brand().brand_setup_dialog;
}

QComboBox* library_menu(BrandSetupDialog* d) {
    // The library combo box is found by its object name, "library_menu", inside the given dialog.
    return find<QComboBox>(d, "library_menu");
}

// Clears the entry through selection and a Delete key press, then types text key by key, so the
// entry is edited as a user would edit it rather than set directly. Passing an empty text leaves
// the entry empty, which the tests use to clear a field.
void type_into(QLineEdit* entry, const QString& text) {
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

void press(BrandSetupDialog* d, const char* label) {
    QPushButton* b = find_button(d, label);
    // ASSERT_NE in a void helper only returns from the helper, not from the test. Streaming the
    // label names the missing button in the failure.
    ASSERT_NE(b, nullptr) << label;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Picks `name` from the tab's template menu as a user does: popup, click.
void choose_template(App& a, const QString& name) {
    // The popup view must be visible before its item rectangles mean anything. The click lands on
    // the centre of the item's visual rectangle in viewport coordinates.
    QComboBox* menu = a.template_menu();
    menu->showPopup();
    QAbstractItemView* view = menu->view();
    ASSERT_TRUE(wait_until([&] { return view->isVisible(); }));
    const QModelIndex index = view->model()->index(menu->findText(name), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // Waiting for the popup to close means the choice has been taken before the caller checks the
    // app's state.
    ASSERT_TRUE(wait_until([&] { return !view->isVisible(); }));
}

// stored_note is a key the dialog has no field for. The limit test uses it to show that updating a
// stored entry keeps keys it does not touch, e.g. "note-B3" after B3 is saved again.
Json library_entry(const std::string& name, const std::string& url) {
    return Json{{"site_name", name}, {"site_url", url}, {"stored_note", "note-" + name}};
}

// A configured brand ("Acme" at its own website) with no sites: no template at start.
Json configured_state() {
    // An own website (not the placeholder) counts as configured in the bootstrap cases below, so
    // the app starts with no template applied.
    Json c = state_with_sites(Json::array());
    c["profile"]["site_url"] = "https://acme.test";
    return c;
}

QString last_title(App& a) {
    // Returns an empty title when no dialog was recorded, so comparisons fail plainly instead of
    // dereferencing a null record.
    return a.dialogs->last() ? a.dialogs->last()->title : QString();
}

}  // namespace

// ------------------------------------------------------------------ templates

TEST(TemplateBootstrap, FirstStartAppliesTheTemplateAndStoresIt) {
    // The inner scope destroys the first App before the second opens the same directory, so the
    // second start reads only what the first wrote to disk.
    TempBase dir;
    {
        App a(dir);
        MainApplication& m = a.m();
        EXPECT_TRUE(m.is_first_run());  // decided before the template changed the brand
        const Json& profile = default_template()["profile"];
        const Json& seo = default_template()["seo"];
        // The brand name, the main tab's entry and the bio box all show the template's values
        // right after construction, without any click.
        EXPECT_EQ(m.state().profile_vars["site_name"]->get(), "Your Crypto/Fintech Brand");
        EXPECT_EQ(a.entry("site_name")->text(), "Your Crypto/Fintech Brand");
        EXPECT_EQ(a.textbox("bio_template")->toPlainText(),
                  QString::fromStdString(profile["bio_template"]));
        // The SEO tab is filled too: its primary keyword and excerpt come from the template. The
        // FAQ text splits into exactly two lines.
        EXPECT_EQ(m.seo_tab().page_vars["primary_keyword"]->get(), "best crypto trading platform");
        EXPECT_EQ(m.seo_tab().excerpt(), QString::fromStdString(seo["excerpt"]));
        EXPECT_EQ(m.seo_tab().faq_text().split('\n').size(), 2);

        // Read from disk, not from memory: the template's values must already be stored at start,
        // with active_template naming the template.
        const Json state = dir.read_json("data/config.json");
        EXPECT_EQ(state["profile"]["site_name"], "Your Crypto/Fintech Brand");
        EXPECT_EQ(state["profile"]["company_description"], profile["company_description"]);
        EXPECT_EQ(state["seo"]["excerpt"], seo["excerpt"]);
        EXPECT_EQ(state["seo"]["faq_text"], seo["faq_text"]);
        EXPECT_EQ(state["seo"]["secondary_keywords"], seo["secondary_keywords"]);
        EXPECT_EQ(state["profile"]["active_template"], "Default");
        EXPECT_FALSE(dir.read("data/config.json").contains("BlueHeron7842#"));  // protected
    }
    // The stored brand name is the template's now: no first run, no second bootstrap.
    App b(dir);
    EXPECT_FALSE(b.m().is_first_run());
    // Both checks hold on the second start, because the stored brand no longer looks unconfigured.
    EXPECT_FALSE(b.m().backlinks_tab().brand()._should_bootstrap_template());
}

TEST(TemplateBootstrap, ConfiguredStatesAreLeftAlone) {
    // Each case writes only the keys shown into an otherwise empty config. bootstrap says whether
    // the template should still be applied.
    struct Case {
        const char* what;
        const char* config;
        bool bootstrap;
    };
    // A site, a non-blank excerpt, a non-blank FAQ or a website of the brand's own each suppress
    // the template. The last case shows that a placeholder website padded with spaces, an excerpt
    // of blanks and an empty FAQ all count as unset, even with a brand name of "Acme".
    const Case cases[] = {
        {"one site", R"({"sites": [{"name": "s"}]})", false},
        {"an excerpt", R"({"seo": {"excerpt": "Mine"}})", false},
        {"an FAQ", R"({"seo": {"faq_text": "Q? | A."}})", false},
        {"an own website", R"({"profile": {"site_url": "https://acme.test"}})", false},
        {"the placeholder website and blank SEO texts",
         R"({"profile": {"site_url": " https://yourbrand.example ", "site_name": "Acme"},
             "seo": {"excerpt": "  ", "faq_text": ""}})",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case keeps one case's stored state out of the next.
        TempBase dir;
        dir.write("data/config.json", c.config);
        App a(dir);
        EXPECT_EQ(a.m().backlinks_tab().brand()._should_bootstrap_template(), c.bootstrap);
        // The template's primary keyword shows up exactly when the bootstrap ran, so the visible
        // outcome and the decision are checked together.
        EXPECT_EQ(
            a.m().seo_tab().page_vars["primary_keyword"]->get() == "best crypto trading platform",
            c.bootstrap);
    }
}

TEST(TemplateBootstrap, EachNewInstallationDrawsItsOwnPasswordAndKeepsIt) {
    // Collects the password of each of the two fresh installations, to compare them after the
    // loop.
    QStringList drawn;
    for (int i = 0; i < 2; ++i) {
        TempBase dir;
        App a(dir);
        MainApplication& m = a.m();
        const QString password = m.state().profile_vars["password"]->get();
        // The drawn password has the configured length and is not the built-in template password.
        EXPECT_EQ(password.size(), ACCOUNT_PASSWORD_LENGTH);
        EXPECT_NE(password, BUILT_IN_TEMPLATE_PASSWORD);
        EXPECT_EQ(a.entry("password")->text(), password);
        // Stored protected, like any password.
        ASSERT_TRUE(wait_until([&] { return dir.exists("data/config.json"); }));
        const std::string stored = dir.read_json("data/config.json")["profile"]["password"];
        EXPECT_TRUE(PasswordProtector::is_protected(stored)) << stored;
        // The stored value is in protected form. Revealing it with this directory's key store
        // gives back the shown password, and the raw file bytes never hold it in plain text.
        EXPECT_EQ(qs(PasswordProtector(dir.key_store()).reveal(stored)), password);
        EXPECT_FALSE(dir.read("data/config.json").contains(password.toUtf8()));

        // The wizard's account step starts with it, masked.
        OnboardingWizard* w = nullptr;
        // The onboarding wizard is looked up as a child of the main window and must be visible
        // before its fields are used.
        ASSERT_TRUE(wait_until([&] {
            w = m.window()->findChild<OnboardingWizard*>();
            return w && w->isVisible();
        }));
        // A site name is entered before Next. The test then expects step 2, the account step,
        // whose password field starts with the drawn password in password echo mode.
        w->field("site_name")->setText("Still Unconfigured");
        QTest::mouseClick(w->next_button, Qt::LeftButton);
        ASSERT_EQ(w->current_step(), 2);
        EXPECT_EQ(w->field("password")->text(), password);
        EXPECT_EQ(w->field("password")->echoMode(), QLineEdit::Password);
        // Queues one "yes" answer for the harness's question dialogs before Skip is pressed.
        a.dialogs->questions = {true};
        QTest::mouseClick(w->skip_button, Qt::LeftButton);

        // The template again, over the unconfigured brand: every other value
        // is the template's, the password stays.
        m.state().profile_vars["site_name"]->set("Your Brand Name");
        m.state().profile_vars["username"]->set("changed");
        choose_template(a, "Default");
        EXPECT_EQ(m.state().profile_vars["username"]->get(), "YourUsername");
        EXPECT_EQ(m.state().profile_vars["password"]->get(), password);
        EXPECT_EQ(qs(PasswordProtector(dir.key_store())
                         .reveal(dir.read_json("data/config.json")["profile"]["password"])),
                  password);
        drawn << password;
    }
    // Two installations must not share a password.
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST(TemplateBootstrap, TheBuiltInPasswordOfAnEarlierStartIsKeptAndToldOnce) {
    const QString notice =
        "Your account password is the one every new installation started with. Choose your own "
        "in the brand setup.";
    // Counts the warnings with exactly this title and message. Counting, rather than checking the
    // last dialog, catches a notice that is shown twice.
    auto told = [&](App& a) {
        int n = 0;
        for (const auto& s : a.dialogs->of("notify:warning"))
            n += s.title == "Account Password" && s.message == notice;
        return n;
    };
    TempBase dir;
    Json config = configured_state();
    // A configured brand that still has the built-in password stands for a config from an earlier
    // start.
    config["profile"]["password"] = BUILT_IN_TEMPLATE_PASSWORD;
    dir.write_json("data/config.json", config);
    {
        App a(dir);
        // The notice is expected exactly once. The password itself is kept, not replaced.
        EXPECT_TRUE(wait_until([&] { return told(a) == 1; })) << a.dialogs->shown.size();
        EXPECT_EQ(a.m().state().profile_vars["password"]->get(), BUILT_IN_TEMPLATE_PASSWORD);
        // The app records in app_settings that the notice was given, with shared_password_told set
        // to "1". Waiting for it on disk ensures the next start can see it.
        ASSERT_TRUE(wait_until([&] {
            const Json settings =
                dir.read_json("data/config.json").value("app_settings", Json::object());
            return settings.value("shared_password_told", std::string()) == "1";
        }));
        a.m().on_close();
    }
    App b(dir);
    // An absence cannot be waited for, so a fixed pause gives any delayed notice time to appear
    // before counting zero.
    QTest::qWait(300);
    EXPECT_EQ(told(b), 0);
    EXPECT_EQ(b.m().state().profile_vars["password"]->get(), BUILT_IN_TEMPLATE_PASSWORD);

    // A brand of its own password is never told.
    TempBase other;
    config["profile"]["password"] = "Own-Pa55word";
    other.write_json("data/config.json", config);
    App c(other);
    QTest::qWait(300);
    EXPECT_EQ(told(c), 0);
}

TEST(TemplateMenu, ReapplyingFollowsWhetherTheBrandIsConfigured) {
    struct Case {
        const char* what;
        const char* site_url;
        bool brand_reset;
    };
    // Both cases have a site, a password and customised texts. They differ only in whether the
    // website is the brand's own or the placeholder.
    for (const Case& c : {Case{"own website and name", "https://acme.test", false},
                          Case{"placeholder website", "https://yourbrand.example", true}}) {
        SCOPED_TRACE(c.what);
        TempBase dir;
        Json config = state_with_sites(
            Json::array({Json{{"name", "Dir"}, {"signup_url", "https://dir.test/join"}}}));
        config["profile"] = Json{{"site_name", "Acme"},
                                 {"site_url", c.site_url},
                                 {"password", "own-secret"},
                                 {"default_anchor_text", "Acme Tools"},
                                 {"bio_template", "Own bio"}};
        config["seo"] = Json{{"primary_keyword", "own keyword"},
                             {"page_url", "https://acme.test/page"},
                             {"excerpt", "Own excerpt"},
                             {"faq_text", ""}};
        dir.write_json("data/config.json", config);
        App a(dir);
        // The template menu offers exactly one entry, which is already selected, yet choosing it
        // again still reapplies the template.
        ASSERT_EQ(a.template_menu()->count(), 1);
        EXPECT_EQ(a.template_menu()->currentText(), "Default");
        choose_template(a, "Default");

        const Json& tpl = default_template();
        MainApplication& m = a.m();
        // SEO page inputs always follow; a non-empty excerpt stays, an empty FAQ is filled.
        EXPECT_EQ(m.seo_tab().page_vars["primary_keyword"]->get(), "best crypto trading platform");
        EXPECT_EQ(m.seo_tab().page_vars["page_url"]->get(), "https://yourbrand.example");
        EXPECT_EQ(m.seo_tab().excerpt(), "Own excerpt");
        EXPECT_EQ(m.seo_tab().faq_text(), QString::fromStdString(tpl["seo"]["faq_text"]));

        const Json state = dir.read_json("data/config.json");
        EXPECT_EQ(state["seo"]["primary_keyword"], "best crypto trading platform");
        EXPECT_EQ(state["seo"]["excerpt"], "Own excerpt");
        // Only a brand on the placeholder website is reset to the template's profile. The details
        // text then shows the template's brand name as anchor text.
        if (c.brand_reset) {
            EXPECT_EQ(m.state().profile_vars["site_name"]->get(), "Your Crypto/Fintech Brand");
            // Accounts may use the password already: it is never the template's.
            EXPECT_EQ(m.state().profile_vars["password"]->get(), "own-secret");
            EXPECT_EQ(a.textbox("bio_template")->toPlainText(),
                      QString::fromStdString(tpl["profile"]["bio_template"]));
            EXPECT_TRUE(a.details().contains("\nAnchor Text: Your Crypto/Fintech Brand\n"));
            EXPECT_EQ(state["profile"]["site_name"], "Your Crypto/Fintech Brand");
        } else {
            // A configured brand keeps its name, bio and anchor text.
            EXPECT_EQ(m.state().profile_vars["site_name"]->get(), "Acme");
            EXPECT_EQ(m.state().profile_vars["password"]->get(), "own-secret");
            EXPECT_EQ(a.textbox("bio_template")->toPlainText(), "Own bio");
            EXPECT_TRUE(a.details().contains("\nAnchor Text: Acme Tools\n"));
            EXPECT_EQ(state["profile"]["site_name"], "Acme");
        }
    }
}

TEST(TemplateFiles, SnapshotAndSetupCsvHoldTheCurrentValuesWithoutPassword) {
    TempBase dir;
    Json config = state_with_sites(Json::array());
    config["profile"] = Json{{"site_name", "Acme"}, {"password", "own-secret"}};
    // page_type is set so the snapshot can be checked for leaving it out. The excerpt's
    // surrounding blanks show the snapshot trims values.
    config["seo"] = Json{{"page_type", "About Us"}, {"excerpt", "  Short  "}};
    dir.write_json("data/config.json", config);
    App a(dir);

    const QString snapshot_path = QDir(dir.data()).absoluteFilePath("templates/default.json");
    // Two snapshots in a row go to the same path. The second must hold "Grace", so the file is
    // replaced, not merged or renamed.
    for (const char* founder : {"Ada", "Grace"}) {
        type_into(a.entry("founder_name"), founder);
        a.click("Export Template Snapshot");
        EXPECT_EQ(last_title(a), "Template Snapshot");
        EXPECT_EQ(a.dialogs->last()->message, "Saved template snapshot to:\n" + snapshot_path);
        const Json snap = dir.read_json("data/templates/default.json");
        EXPECT_EQ(snap["profile"]["founder_name"], founder);  // replaced on every snapshot
        EXPECT_EQ(snap["profile"]["password"], "");
        EXPECT_EQ(snap["profile"]["active_template"], "Default");
        // The snapshot's SEO section holds five keys: page_type is not among them and
        // internal_links is absent from the snapshot. The password is written empty.
        EXPECT_EQ(snap["seo"].size(), 5u);
        EXPECT_FALSE(snap["seo"].contains("page_type"));
        EXPECT_EQ(snap["seo"]["excerpt"], "Short");
        EXPECT_FALSE(snap.contains("internal_links"));
    }

    a.click("Export Setup CSV");
    EXPECT_EQ(last_title(a), "CSV Exported");
    // The export path is compared exactly, so the time-based name suffix is fixed under the
    // harness.
    const QString csv_path =
        QDir(dir.data())
            .absoluteFilePath("exports/profiles/website_brand_setup_20261216_091500.csv");
    EXPECT_EQ(a.dialogs->last()->message, "Saved website setup export to:\n" + csv_path);
    const auto rows =
        csv::parse(dir.read("data/exports/profiles/website_brand_setup_20261216_091500.csv"));
    // A header row and one value row. The header has 22 columns, ending with active_template. The
    // password column is empty and founder_name holds the last typed value.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 22);
    EXPECT_EQ(rows[0].last(), "active_template");
    EXPECT_EQ(rows[1][rows[0].indexOf("password")], "");
    EXPECT_EQ(rows[1][rows[0].indexOf("founder_name")], "Grace");
}

// ------------------------------------------------------------ the setup dialog

TEST(BrandSetup, PastedLinesFillTheDialogOnly) {
    // fields maps a dialog field's object name to the text it must show afterwards. overrides is
    // what the dialog must keep for keys it has no field for.
    struct Case {
        const char* what;
        const char* pasted;
        QMap<QString, QString> fields;  // entry or box by key -> text
        Json overrides;
        const char* title;
        const char* message;
    };
    // The "Brand-Name" key with capitals, a hyphen and spaces around "=" still lands in site_name.
    // A line is split at "=" when it comes before the first ":", so the URL's own colons stay in
    // the value. " | " separates pairs on one line. username has no dialog field, so it goes to
    // overrides, yet it still counts among the 5 loaded fields. Lines starting with "#", unknown
    // keys and lines without a separator are ignored; when nothing remains, a warning is shown and
    // the fields are left untouched.
    const Case cases[] = {
        {"alias key with capital, hyphen and blanks around =",
         "Brand-Name = Zeta Labs",
         {{"site_name", "Zeta Labs"}},
         Json::object(),
         "Paste Applied",
         "Loaded 1 fields from pasted input."},
        {"= before the first :",
         "site_url=https://zeta.test:8443/home",
         {{"site_url", "https://zeta.test:8443/home"}},
         Json::object(),
         "Paste Applied",
         "Loaded 1 fields from pasted input."},
        {"several pairs on one line, boxes and overrides",
         "website: https://w.test | support = help@w.test | username: zed\n"
         "bio: Hi [YourSite]\ndescription: We build things",
         {{"site_url", "https://w.test"},
          {"support_email", "help@w.test"},
          {"bio_template", "Hi [YourSite]"},
          {"company_description", "We build things"}},
         Json{{"username", "zed"}},
         "Paste Applied",
         "Loaded 5 fields from pasted input."},
        {"comments and foreign keys only",
         "# site_name: Hidden\nfavourite_colour: blue\nplain",
         {{"site_name", "Acme"}},
         Json::object(),
         "No Fields Parsed",
         "Use key:value or key=value lines, for example site_name: Your Brand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBase dir;
        dir.write_json("data/config.json", configured_state());
        App a(dir);
        BrandSetupDialog* d = open_setup(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Website and Brand Setup");
        // The paste box starts with an example text, whose first line is "site_name: Your Brand".
        EXPECT_TRUE(find<QPlainTextEdit>(d, "paste_box")
                        ->toPlainText()
                        .startsWith("site_name: Your Brand\n"));
        // The raw config bytes are kept to prove that applying a paste writes nothing to disk.
        const QByteArray before = dir.read("data/config.json");
        find<QPlainTextEdit>(d, "paste_box")->setPlainText(QString::fromUtf8(c.pasted));
        press(d, "Apply Pasted Data");
        EXPECT_EQ(last_title(a), c.title);
        EXPECT_EQ(a.dialogs->last()->message, c.message);
        // Only the "No Fields Parsed" case is a warning. Every successful paste is an info notice.
        EXPECT_EQ(a.dialogs->last()->what,
                  QString(c.title) == "No Fields Parsed" ? "notify:warning" : "notify:info");
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            // Single-line fields are QLineEdits. Keys without one, such as bio_template and
            // company_description, are looked up as plain text boxes.
            QLineEdit* entry = d->findChild<QLineEdit*>(it.key());
            const QString shown =
                entry ? entry->text() : find<QPlainTextEdit>(d, it.key())->toPlainText();
            EXPECT_EQ(shown, it.value()) << it.key().toStdString();
        }
        EXPECT_EQ(d->overrides, c.overrides);
        EXPECT_EQ(a.m().state().profile_vars["site_name"]->get(),
                  "Acme");  // the brand waits for a save
        EXPECT_EQ(dir.read("data/config.json"), before);
    }
}

TEST(BrandSetup, SaveWebsiteSetupMovesFollowingValuesToTheNewBrand) {
    struct Case {
        const char* what;
        const char* anchor;
        const char* target;
        const char* page_url;
        const char* anchor_after;
        const char* target_after;
        const char* page_url_after;
    };
    const Case cases[] = {
        {"values equal to the previous brand follow", "Acme", "https://acme.test",
         "https://acme.test", "Beta", "https://beta.test", "https://beta.test"},
        {"default values follow", "Your Brand Name", "https://yourbrand.example",
         "https://yourbrand.example", "Beta", "https://beta.test", "https://beta.test"},
        {"empty values follow", "", "", "", "Beta", "https://beta.test", "https://beta.test"},
        {"customised values stay", "Best Tools", "https://acme.test/landing",
         "https://acme.test/blog", "Best Tools", "https://acme.test/landing",
         "https://acme.test/blog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBase dir;
        Json config = state_with_sites(Json::array());
        config["profile"] = Json{{"site_name", "Acme"},
                                 {"site_url", "https://acme.test"},
                                 {"username", "acme-user"},
                                 {"default_anchor_text", c.anchor},
                                 {"default_target_url", c.target}};
        config["seo"] = Json{{"page_url", c.page_url}};
        dir.write_json("data/config.json", config);
        App a(dir);
        a.m().seo_tab().page_vars["page_url"]->set(
            c.page_url);  // an empty stored one shows the website
        BrandSetupDialog* d = open_setup(a);
        ASSERT_NE(d, nullptr);
        type_into(find<QLineEdit>(d, "site_name"), "Beta");
        type_into(find<QLineEdit>(d, "site_url"), "https://beta.test");
        // The padded bio shows the save trims it: "  Beta bio [YourSite]  " becomes "Beta bio
        // [YourSite]".
        find<QPlainTextEdit>(d, "bio_template")->setPlainText("  Beta bio [YourSite]  ");
        // username has no field in the dialog, so the pasted value travels as an override and is
        // applied by the save.
        find<QPlainTextEdit>(d, "paste_box")->setPlainText("username: beta-user");
        press(d, "Apply Pasted Data");
        press(d, "Save Website Setup");

        MainApplication& m = a.m();
        EXPECT_EQ(m.state().profile_vars["default_anchor_text"]->get(), c.anchor_after);
        EXPECT_EQ(m.state().profile_vars["default_target_url"]->get(), c.target_after);
        EXPECT_EQ(m.seo_tab().page_vars["page_url"]->get(), c.page_url_after);
        EXPECT_EQ(m.state().profile_vars["username"]->get(), "beta-user");  // an override
        EXPECT_EQ(a.entry("site_name")->text(), "Beta");
        EXPECT_EQ(a.textbox("bio_template")->toPlainText(), "Beta bio [YourSite]");
        EXPECT_EQ(last_title(a), "Profile Saved");
        EXPECT_EQ(a.dialogs->last()->message, "Profile defaults saved.");
        // A successful save closes the dialog, so its guarded pointer turns null.
        EXPECT_TRUE(
            wait_until([&] { return m.backlinks_tab().brand().brand_setup_dialog.isNull(); }));

        // The save reaches config.json, one new library entry for the new brand, and profile.json.
        const Json state = dir.read_json("data/config.json");
        EXPECT_EQ(state["profile"]["site_name"], "Beta");
        EXPECT_EQ(state["profile"]["default_anchor_text"], c.anchor_after);
        EXPECT_EQ(state["seo"]["page_url"], c.page_url_after);
        ASSERT_EQ(state["website_profiles"].size(), 1u);
        EXPECT_EQ(state["website_profiles"][0]["site_url"], "https://beta.test");
        EXPECT_EQ(state["website_profiles"][0]["default_anchor_text"], c.anchor_after);
        EXPECT_EQ(dir.read_json("data/profile.json")["site_name"], "Beta");
    }
}

TEST(BrandSetup, TheBusinessAddressIsPastedSavedLoadedAndClearedOnlyWhenSet) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    {
        App a(dir);
        BrandSetupDialog* d = open_setup(a);
        ASSERT_NE(d, nullptr);
        // The five address entries are matched by object name to their accessible names, and all
        // start empty on a config without an address.
        const char* const keys[] = {"street_address", "city", "region", "postal_code", "country"};
        const char* const names[] = {"Street Address", "City", "Region / State", "Postal Code",
                                     "Country"};
        for (size_t i = 0; i < std::size(keys); ++i) {
            QLineEdit* entry = find<QLineEdit>(d, keys[i]);
            ASSERT_NE(entry, nullptr) << keys[i];
            EXPECT_EQ(entry->accessibleName(), names[i]);
            EXPECT_EQ(entry->text(), "");
        }
        // "zip" is accepted as a key for postal_code, so two fields are loaded.
        find<QPlainTextEdit>(d, "paste_box")->setPlainText("city: Lyon\nzip: 69001");
        press(d, "Apply Pasted Data");
        EXPECT_EQ(a.dialogs->last()->message, "Loaded 2 fields from pasted input.");
        EXPECT_EQ(find<QLineEdit>(d, "postal_code")->text(), "69001");
        type_into(find<QLineEdit>(d, "country"), "France");
        press(d, "Save Website Setup");

        const Json profile = dir.read_json("data/config.json")["profile"];
        EXPECT_EQ(profile["city"], "Lyon");
        EXPECT_EQ(profile["postal_code"], "69001");
        EXPECT_EQ(profile["country"], "France");
        // Address keys are written only when they hold text. Street and region were never filled,
        // so they are absent rather than empty.
        EXPECT_FALSE(profile.contains("street_address"));  // written only when set
        EXPECT_FALSE(profile.contains("region"));
        // After the profile's own keys.
        std::vector<std::string> order;
        // Collects the stored key order. The last three keys must be the filled address keys, in
        // field order, after the profile's other keys.
        for (auto it = profile.begin(); it != profile.end(); ++it) order.push_back(it.key());
        EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
                  (std::vector<std::string>{"city", "postal_code", "country"}));
        // The snapshot the runs read includes the address.
        EXPECT_EQ(a.m().state().brand_snapshot()["city"], "Lyon");  // what the runs read

        a.click("Export Setup CSV");
        // The export name is found by pattern. value(0) gives an empty name if no file matched,
        // and the row check then fails.
        const QString csv_name = QDir(dir.data() + "/exports/profiles")
                                     .entryList({"website_brand_setup_*.csv"})
                                     .value(0);
        const auto rows = csv::parse(dir.read("data/exports/profiles/" + csv_name));
        ASSERT_EQ(rows.size(), 2u);
        // The address is not part of the setup CSV: the header keeps its 22 columns.
        EXPECT_EQ(rows[0].size(), 22);
        EXPECT_FALSE(rows[0].contains("city"));
    }
    App a(dir);  // loaded at start
    BrandSetupDialog* d = open_setup(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(find<QLineEdit>(d, "city")->text(), "Lyon");
    // Clearing the city and saving removes the key both from the profile and from the library
    // entry, while the other address keys remain.
    type_into(find<QLineEdit>(d, "city"), "");
    press(d, "Save Website Setup");
    const Json profile = dir.read_json("data/config.json")["profile"];
    EXPECT_FALSE(profile.contains("city"));
    EXPECT_EQ(profile["country"], "France");
    EXPECT_FALSE(dir.read_json("data/config.json")["website_profiles"][0].contains("city"));
}

TEST(BrandSetup, TheRunsReadTheSeoTabsKeywordsButTheProfileDoesNotStoreThem) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    // The keywords live on the SEO tab. The brand snapshot trims " crm, invoicing " to "crm,
    // invoicing", while the stored profile never gains that key.
    a.m().seo_tab().page_vars["secondary_keywords"]->set(" crm, invoicing ");
    EXPECT_EQ(a.m().state().brand_snapshot()["secondary_keywords"], "crm, invoicing");
    EXPECT_FALSE(a.m().state()._stored_profile().contains("secondary_keywords"));
}

TEST(BrandSetup, CancelDiscardsTheDialogsEdits) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    BrandSetupDialog* d = open_setup(a);
    ASSERT_NE(d, nullptr);
    // An edit made only in the dialog must not reach the brand once Cancel is pressed. No library
    // entry is made either.
    type_into(find<QLineEdit>(d, "site_name"), "Changed");
    press(d, "Cancel");
    EXPECT_TRUE(wait_until([&] { return a.tab().brand().brand_setup_dialog.isNull(); }));
    EXPECT_EQ(a.m().state().profile_vars["site_name"]->get(), "Acme");
    EXPECT_TRUE(a.m().state().website_profiles.empty());
}

// ------------------------------------------------------------ the library

TEST(BrandLibrary, SaveLoadDeleteByIdentity) {
    TempBase dir;
    Json config = state_with_sites(Json::array());
    // An empty name and website with a non-empty excerpt keep the template from being applied at
    // start, so the stored entry is the only brand data.
    config["profile"]["site_name"] = "";
    config["profile"]["site_url"] = "";
    config["seo"] = Json{{"excerpt", "Keeps the template away"}};
    config["website_profiles"] = Json::array({Json{{"site_name", "Stored"},
                                                   {"site_url", "https://stored.test"},
                                                   {"username", "stored-user"},
                                                   {"founder_name", "Sto Red"},
                                                   {"bio_template", "Stored bio"}}});
    dir.write_json("data/config.json", config);
    App a(dir);
    BrandSetupDialog* d = open_setup(a);
    ASSERT_NE(d, nullptr);
    // Library entries are labelled "name | website", and the stored entry is selected when the
    // dialog opens.
    EXPECT_EQ(library_menu(d)->currentText(), "Stored | https://stored.test");

    // Without a name or website nothing is stored.
    press(d, "Save");
    EXPECT_EQ(last_title(a), "Missing Identity");
    EXPECT_EQ(a.dialogs->last()->what, "notify:warning");

    // After the first Save the library holds two entries, shown as "Stored: 2/20", and the menu
    // selects the new one.
    type_into(find<QLineEdit>(d, "site_name"), "Acme");
    type_into(find<QLineEdit>(d, "site_url"), "https://Acme.test/");
    press(d, "Save");
    EXPECT_EQ(a.dialogs->last()->message, "Website profile saved. Stored: 2/20");
    EXPECT_EQ(library_menu(d)->currentText(), "Acme | https://Acme.test/");

    // Letter case and a trailing "/" name the same profile: updated in place.
    type_into(find<QLineEdit>(d, "site_name"), "Acme Two");
    type_into(find<QLineEdit>(d, "site_url"), "https://acme.TEST");
    press(d, "Save");
    EXPECT_EQ(a.dialogs->last()->message, "Website profile saved. Stored: 2/20");
    EXPECT_EQ(a.m().state().website_profiles[1]["site_name"], "Acme Two");

    // The same brand name without a website is another profile.
    type_into(find<QLineEdit>(d, "site_url"), "");
    press(d, "Save");
    EXPECT_EQ(a.dialogs->last()->message, "Website profile saved. Stored: 3/20");
    EXPECT_EQ(library_menu(d)->count(), 3);
    EXPECT_EQ(dir.read_json("data/config.json")["website_profiles"].size(), 3u);

    // Load fills the ten dialog values only; Save Website Setup applies them.
    library_menu(d)->setCurrentText("Stored | https://stored.test");
    press(d, "Load");
    EXPECT_EQ(find<QLineEdit>(d, "founder_name")->text(), "Sto Red");
    EXPECT_EQ(find<QLineEdit>(d, "support_email")->text(), "");
    EXPECT_EQ(find<QPlainTextEdit>(d, "bio_template")->toPlainText(), "Stored bio");
    // Delete removes the selected entry from the menu and from disk, leaving two.
    press(d, "Delete");
    EXPECT_EQ(last_title(a), "Profile Deleted");
    EXPECT_EQ(library_menu(d)->count(), 2);
    EXPECT_EQ(dir.read_json("data/config.json")["website_profiles"].size(), 2u);
    // Saving the loaded brand applies it and stores it in the library again, which brings the
    // count back to three.
    press(d, "Save Website Setup");
    MainApplication& m = a.m();
    EXPECT_EQ(m.state().profile_vars["site_name"]->get(), "Stored");
    EXPECT_EQ(m.state().profile_vars["founder_name"]->get(), "Sto Red");
    EXPECT_EQ(m.state().profile_vars["username"]->get(), "YourUsername");  // not loaded
    EXPECT_EQ(m.state().website_profiles.size(), 3u);  // the saved brand returns to the library

    // An empty library offers nothing to load or delete.
    TempBase empty;
    empty.write_json("data/config.json", state_with_sites(Json::array()));
    App b(empty);
    d = open_setup(b);
    ASSERT_NE(d, nullptr);
    // With no entries the menu shows the NO_PROFILES placeholder. Both Load and Delete then warn
    // instead of acting.
    EXPECT_EQ(library_menu(d)->currentText(), BrandSetupDialog::NO_PROFILES);
    for (const char* label : {"Load", "Delete"}) {
        press(d, label);
        EXPECT_EQ(last_title(b), "No Profile Selected");
        EXPECT_EQ(b.dialogs->last()->message, "Select a saved website profile first.");
    }
}

TEST(BrandLibrary, TheLimitWarnsOnlyFromTheLibrarySave) {
    TempBase dir;
    Json config = configured_state();
    Json library = Json::array();
    // Twenty entries fill the library to its limit.
    for (int i = 0; i < 20; ++i) {
        library.push_back(
            library_entry("B" + std::to_string(i), "https://b" + std::to_string(i) + ".test"));
    }
    config["website_profiles"] = library;
    dir.write_json("data/config.json", config);
    App a(dir);

    BrandSetupDialog* d = open_setup(a);
    ASSERT_NE(d, nullptr);
    // The current brand, Acme, is not among the twenty, so the library Save refuses with a warning
    // and the count stays 20.
    press(d, "Save");  // the brand in use is not stored yet
    EXPECT_EQ(last_title(a), "Profile Limit Reached");
    EXPECT_EQ(a.dialogs->last()->message,
              "You can store up to 20 website brand profiles. Delete one to add a new profile.");
    EXPECT_EQ(a.dialogs->last()->what, "notify:warning");
    EXPECT_EQ(a.m().state().website_profiles.size(), 20u);

    // A stored brand still saves.
    type_into(find<QLineEdit>(d, "site_url"), "https://B3.test/");
    type_into(find<QLineEdit>(d, "founder_name"), "Updated");
    press(d, "Save");
    EXPECT_EQ(a.dialogs->last()->message, "Website profile saved. Stored: 20/20");
    EXPECT_EQ(a.m().state().website_profiles[3]["founder_name"], "Updated");
    EXPECT_EQ(a.m().state().website_profiles[3]["stored_note"], "note-B3");  // old keys remain

    // A new brand through the setup save: the brand is saved, silently not the library.
    type_into(find<QLineEdit>(d, "site_url"), "https://new.test");
    press(d, "Save Website Setup");
    EXPECT_EQ(last_title(a), "Profile Saved");
    EXPECT_EQ(a.m().state().profile_vars["site_url"]->get(), "https://new.test");
    EXPECT_EQ(dir.read_json("data/config.json")["profile"]["site_url"], "https://new.test");
    EXPECT_EQ(a.m().state().website_profiles.size(), 20u);

    // Clearing the recorded dialogs shows that Save Profile Defaults raises exactly one dialog,
    // with no limit warning.
    a.dialogs->shown.clear();
    a.click("Save Profile Defaults");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Profile Saved");
}

TEST(BrandLibrary, SaveProfileDefaultsStoresTheBrandEverywhere) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    // The changed website and password are saved to profile.json, to config and to one library
    // entry named after the brand. The password never appears in the config file in plain text.
    type_into(a.entry("site_url"), "https://acme.test/home");
    type_into(a.entry("password"), "s3cret");
    a.click("Save Profile Defaults");
    EXPECT_EQ(last_title(a), "Profile Saved");
    EXPECT_EQ(a.dialogs->last()->message, "Profile defaults saved.");
    EXPECT_EQ(dir.read_json("data/profile.json")["site_url"], "https://acme.test/home");
    const Json state = dir.read_json("data/config.json");
    ASSERT_EQ(state["website_profiles"].size(), 1u);
    EXPECT_EQ(state["website_profiles"][0]["profile_name"], "Acme");
    // saved_at holds the harness's fixed clock, in the format shown.
    EXPECT_EQ(state["website_profiles"][0]["saved_at"], "2026-12-16 09:15:00");
    EXPECT_FALSE(dir.read("data/config.json").contains("s3cret"));
}

TEST(BrandLibrary, AStoredLibraryIsCleanedAndCutAtStart) {
    TempBase dir;
    Json config = state_with_sites(Json::array());
    // The first item is not a map and is dropped. The second has only a padded website, which is
    // trimmed and also used as its profile_name.
    Json library = Json::array({"not a map", Json{{"site_url", " https://u.test "}}});
    // The 24 further entries bring the valid count to 25. Only the first 20 are kept: the
    // website-only entry and P0 through P18.
    for (int i = 0; i < 24; ++i) {
        library.push_back(library_entry("P" + std::to_string(i), ""));
    }
    config["website_profiles"] = library;
    dir.write_json("data/config.json", config);
    App a(dir);
    const Json& kept = a.m().state().website_profiles;
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept[0]["site_url"], "https://u.test");
    EXPECT_EQ(kept[0]["profile_name"], "https://u.test");
    EXPECT_EQ(kept[1]["site_name"], "P0");
    EXPECT_EQ(kept[19]["site_name"], "P18");
    // Saving again writes the cut library back with 20 entries.
    a.click("Save Profile Defaults");
    EXPECT_EQ(dir.read_json("data/config.json")["website_profiles"].size(), 20u);
}
