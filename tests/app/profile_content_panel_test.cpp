// The generated-content panel of the Profile Creation tab: what starts a
// generation, the custom limits dialog and the copy buttons.
#include "app/profiles/profile_content_panel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>

#include "app/profiles/profile_dialogs.h"
#include "tab_test_helpers.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Counts its draws and returns a fixed value.
class CountingSource : public profile_content::RandomSource {
  public:
    // Always returns the same value, so High variation gives the same output on every run. Each
    // call is counted, so a test can tell whether the panel drew at all.
    quint32 draw() override {
        ++draws;
        return 424242;
    }
    int draws = 0;
};

// Builds state with the given platforms and sites, a company description for the pack, and the
// first platform selected.
Json state_with(const Json& profiles, const Json& sites) {
    Json c = state_with_sites(sites);
    c["profile"]["company_description"] = "We build ledgers.";
    c["profiles"] = profiles;
    c["profiles_progress"] = Json{{"selected_platform_index", 0}};
    return c;
}

// Builds two platforms; only the second sets a type, so the first keeps the default one.
Json two_platforms() {
    return Json::array({Json{{"name", "Google Business Profile"}},
                        Json{{"name", "LinkedIn Company"}, {"platform_type", "Social"}}});
}

ProfileCreationTab& ptab(App& a) {
    return a.m().profile_creation_tab();
}
ProfileContentPanel& panel(App& a) {
    return ptab(a).content();
}

// The tab's page; its widgets are found by their object names.
template <typename W>
W* named(App& a, const char* name) {
    // Widget 3 is the Profile Creation tab's page. A missing child records a failure and comes
    // back null.
    W* w = a.m().tabview()->widget(3)->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}
QPlainTextEdit* content_box(App& a) {
    return named<QPlainTextEdit>(a, "generated_profile_content");
}
void press(App& a, const QString& label) {
    QTest::mouseClick(find_button(a.m().tabview()->widget(3), label), Qt::LeftButton);
}

// The limits dialog while it is open; a child of the window.
CustomLimitsDialog* limits_dialog(App& a) {
    // Looks the dialog up by object name under the main window. It is null once the dialog has
    // closed, which is how the tests see it gone.
    return a.m().window()->findChild<CustomLimitsDialog*>("custom_limits_dialog");
}

// Returns null when the dialog does not appear and become visible within wait_until's limit.
CustomLimitsDialog* open_limits(App& a) {
    press(a, "Custom Limits");
    if (!wait_until([&] { return limits_dialog(a) && limits_dialog(a)->isVisible(); }))
        return nullptr;
    return limits_dialog(a);
}

// Clears the entry with select-all and Delete, then types key by key, so the entry's edit signals
// fire as they would for a user.
void set_text(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

}  // namespace

TEST(ProfileContent, EveryTriggerRegenerates) {
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with(two_platforms(),
                   Json::array({Json{{"name", "Dir One"}, {"signup_url", "https://one.test"}},
                                Json{{"name", "Dir Two"}, {"signup_url", "https://two.test"}}})));
    App a(dir);
    ProfileContentPanel& t = panel(a);
    // The start-up refresh generated once for the remembered platform.
    EXPECT_GE(t.profile_content_generation_count(), 1);
    EXPECT_TRUE(content_box(a)->toPlainText().contains("Google Business Profile"));
    EXPECT_EQ(t.last_profile_content_pack()["platform"], "Google Business Profile");

    auto runs = [&] { return t.profile_content_generation_count(); };
    int before = runs();
    a.m().tabview()->setCurrentIndex(3);
    // Showing the tab is itself a trigger and runs exactly once.
    EXPECT_EQ(runs(), before + 1) << "switch to the tab";

    before = runs();
    press(a, "Regenerate");
    EXPECT_EQ(runs(), before + 1) << "Regenerate";

    before = runs();
    a.m().tabview()->setCurrentIndex(0);
    a.click_row(1);
    // Showing a site's details regenerates at least once, and the pack takes that site's name as
    // its context.
    EXPECT_GE(runs(), before + 1) << "a site's details shown";
    EXPECT_EQ(t.last_profile_content_pack()["site_context"], "Dir Two");

    // No platform selected: nothing runs and the box keeps its text.
    const QString shown = content_box(a)->toPlainText();
    // Index 5 is past the two platforms, so there is no selection.
    a.m().state().selected_platform_index = 5;
    before = runs();
    t.generate_profile_content_for_selected_platform();
    a.tab().update_site_details();
    // Neither the direct call nor a details refresh runs without a platform.
    EXPECT_EQ(runs(), before);
    EXPECT_EQ(content_box(a)->toPlainText(), shown);
}

TEST(ProfileContent, HighVariationDrawsFromTheInjectedSource) {
    TempBase dir;
    dir.write_json("data/config.json", state_with(two_platforms(), Json::array()));
    auto source = std::make_shared<CountingSource>();
    App a(dir, [&](AppOptions& o) { o.random_source = source; });
    EXPECT_EQ(source->draws, 0);  // "Medium" draws nothing
    QTest::mouseClick(
        find_named<QPushButton>(named<QWidget>(a, "profile_content_variation"), "High"),
        Qt::LeftButton);
    press(a, "Regenerate");
    // Switching to High and regenerating draws exactly once from the injected source.
    EXPECT_EQ(source->draws, 1);
}

TEST(ProfileContent, CopyBioTakesThePackAndCopyAllTheEditedBox) {
    TempBase dir;
    dir.write_json("data/config.json", state_with(two_platforms(), Json::array()));
    App a(dir);
    ProfileContentPanel& t = panel(a);
    // The bio comes from the last generated pack, which the box edits below do not change.
    const QString bio = qs(t.last_profile_content_pack()["bio"].get<std::string>());
    ASSERT_FALSE(bio.isEmpty());
    QString edited = content_box(a)->toPlainText();
    edited.replace(bio, "MY OWN BIO");
    content_box(a)->setPlainText("  " + edited + "\n\n");
    // The recorded dialogs are cleared so the three copy notices are the only ones left.
    a.dialogs->shown.clear();

    press(a, "Copy Bio");
    // Copy Bio and Copy Post take the pack's text, not the edited box.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), bio);
    press(a, "Copy Post");
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              qs(t.last_profile_content_pack()["post"].get<std::string>()));
    press(a, "Copy All");
    // Copy All takes the box as edited, trimmed of the added spaces and blank lines.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), edited.trimmed());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("MY OWN BIO"));
    ASSERT_EQ(a.dialogs->shown.size(), 3u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Copied");
    EXPECT_EQ(a.dialogs->shown[0].message, "Bio copied to clipboard.");
    EXPECT_EQ(a.dialogs->shown[1].message, "Post copied to clipboard.");
    EXPECT_EQ(a.dialogs->shown[2].message, "Content pack copied to clipboard.");
}

TEST(ProfileContent, NothingToCopyWithoutPlatforms) {
    TempBase dir;
    dir.write_json("data/config.json", state_with(Json::array(), Json::array()));
    App a(dir);
    a.dialogs->shown.clear();
    // Each button, pressed in turn, gives the same notice when there is no pack.
    for (const char* label : {"Copy All", "Copy Bio", "Copy Post"}) press(a, label);
    ASSERT_EQ(a.dialogs->shown.size(), 3u);
    for (const auto& s : a.dialogs->shown) {
        EXPECT_EQ(s.title, "Nothing to Copy");
        EXPECT_EQ(s.message, "Select a platform to generate profile content first.");
    }
}

TEST(ProfileContent, LimitsDialogAppliesRowsIndependently) {
    TempBase dir;
    dir.write_json("data/config.json", state_with(two_platforms(), Json::array()));
    App a(dir);
    ProfileContentPanel& t = panel(a);
    a.m().state().selected_platform_index = 1;  // LinkedIn: bio limit 2600
    ptab(a).refresh_profile_platforms_tree();

    CustomLimitsDialog* d = open_limits(a);
    ASSERT_NE(d, nullptr);
    // Row 1 is the bio and row 0 the headline; an empty entry shows its default as placeholder.
    EXPECT_EQ(d->entries[1]->placeholderText(), "default: 750");
    EXPECT_EQ(d->entries[0]->placeholderText(), "default: 75");
    set_text(d->entries[0], "40");
    set_text(d->entries[1], "120");
    const int before = t.profile_content_generation_count();
    // Apply closes the dialog and regenerates once with both limits.
    QTest::mouseClick(d->apply_button, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !limits_dialog(a); }));
    EXPECT_EQ(t.profile_content_generation_count(), before + 1);
    EXPECT_EQ(t.custom_char_limits(),
              (profile_content::CustomCharLimits{{"headline", 40}, {"bio", 120}}));
    // The generated bio now keeps within the 120 limit.
    EXPECT_LE(qs(t.last_profile_content_pack()["bio"].get<std::string>()).size(), 120);

    // A bad entry removes only its own limit; the others are shown and kept.
    for (const char* bad : {"abc", "0", "-5"}) {
        SCOPED_TRACE(bad);
        d = open_limits(a);
        ASSERT_NE(d, nullptr);
        // A reopened dialog shows the limits now in force.
        EXPECT_EQ(d->entries[0]->text(), "40");
        set_text(d->entries[1], bad);
        QTest::mouseClick(d->apply_button, Qt::LeftButton);
        EXPECT_TRUE(wait_until([&] { return !limits_dialog(a); }));
        EXPECT_EQ(t.custom_char_limits(), (profile_content::CustomCharLimits{{"headline", 40}}));
        profile_content::CustomCharLimits limits = t.custom_char_limits();
        // Puts the bio limit back, so each bad value starts from both limits.
        limits.insert("bio", 120);
        t.set_custom_char_limits(limits);
    }

    // "Clear All" empties the map at once, and "Cancel" does not bring it back.
    d = open_limits(a);
    ASSERT_NE(d, nullptr);
    const QString shown = content_box(a)->toPlainText();
    // Clear All empties the panel's limits and the entries before the dialog closes.
    QTest::mouseClick(d->clear_button, Qt::LeftButton);
    EXPECT_TRUE(t.custom_char_limits().isEmpty());
    EXPECT_TRUE(d->entries[0]->text().isEmpty());
    QTest::mouseClick(d->cancel_button, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !limits_dialog(a); }));
    EXPECT_TRUE(t.custom_char_limits().isEmpty());
    // Cancel does not regenerate, so the box text is unchanged.
    EXPECT_EQ(content_box(a)->toPlainText(), shown);
}
