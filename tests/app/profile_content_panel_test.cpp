// The generated-content panel of the Profile Creation tab: what starts a
// generation, the custom limits dialog and the copy buttons.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>

#include "app/profiles/profile_dialogs.h"
#include "app_harness.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Counts its draws and returns a fixed value.
class CountingSource : public profile_content::RandomSource {
  public:
    quint32 draw() override {
        ++draws;
        return 424242;
    }
    int draws = 0;
};

Json state_with(const Json& profiles, const Json& sites) {
    Json c = state_with_sites(sites);
    c["profile"]["company_description"] = "We build ledgers.";
    c["profiles"] = profiles;
    c["profiles_progress"] = Json{{"selected_platform_index", 0}};
    return c;
}

Json two_platforms() {
    return Json::array({Json{{"name", "Google Business Profile"}},
                        Json{{"name", "LinkedIn Company"}, {"platform_type", "Social"}}});
}

ProfileCreationTab& ptab(App& a) {
    return a.m().profile_creation_tab();
}

CustomLimitsDialog* open_limits(App& a) {
    QTest::mouseClick(ptab(a).buttons.value("Custom Limits"), Qt::LeftButton);
    if (!wait_until([&] { return ptab(a).open_dialog && ptab(a).open_dialog->isVisible(); }))
        return nullptr;
    return qobject_cast<CustomLimitsDialog*>(ptab(a).open_dialog.data());
}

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
    ProfileCreationTab& t = ptab(a);
    // The start-up refresh generated once for the remembered platform.
    EXPECT_GE(t.profile_content_generation_count, 1);
    EXPECT_TRUE(t.generated_profile_content->toPlainText().contains("Google Business Profile"));
    EXPECT_EQ(t.last_profile_content_pack["platform"], "Google Business Profile");

    auto runs = [&] { return t.profile_content_generation_count; };
    int before = runs();
    a.m().tabview()->setCurrentIndex(3);
    EXPECT_EQ(runs(), before + 1) << "switch to the tab";

    before = runs();
    QTest::mouseClick(t.buttons.value("Regenerate"), Qt::LeftButton);
    EXPECT_EQ(runs(), before + 1) << "Regenerate";

    before = runs();
    a.m().tabview()->setCurrentIndex(0);
    a.click_row(1);
    EXPECT_GE(runs(), before + 1) << "a site's details shown";
    EXPECT_EQ(t.last_profile_content_pack["site_context"], "Dir Two");

    // No platform selected: nothing runs and the box keeps its text.
    const QString shown = t.generated_profile_content->toPlainText();
    a.m().state().selected_platform_index = 5;
    before = runs();
    t.generate_profile_content_for_selected_platform();
    a.tab().update_site_details();
    EXPECT_EQ(runs(), before);
    EXPECT_EQ(t.generated_profile_content->toPlainText(), shown);
}

TEST(ProfileContent, HighVariationDrawsFromTheInjectedSource) {
    TempBase dir;
    dir.write_json("data/config.json", state_with(two_platforms(), Json::array()));
    auto source = std::make_shared<CountingSource>();
    App a(dir, [&](AppOptions& o) { o.random_source = source; });
    ProfileCreationTab& t = ptab(a);
    EXPECT_EQ(source->draws, 0);  // "Medium" draws nothing
    t.profile_content_variation->setCurrentText("High");
    QTest::mouseClick(t.buttons.value("Regenerate"), Qt::LeftButton);
    EXPECT_EQ(source->draws, 1);
}

TEST(ProfileContent, CopyBioTakesThePackAndCopyAllTheEditedBox) {
    TempBase dir;
    dir.write_json("data/config.json", state_with(two_platforms(), Json::array()));
    App a(dir);
    ProfileCreationTab& t = ptab(a);
    const QString bio = qs(t.last_profile_content_pack["bio"].get<std::string>());
    ASSERT_FALSE(bio.isEmpty());
    QString edited = t.generated_profile_content->toPlainText();
    edited.replace(bio, "MY OWN BIO");
    t.generated_profile_content->setPlainText("  " + edited + "\n\n");
    a.dialogs->shown.clear();

    QTest::mouseClick(t.buttons.value("Copy Bio"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), bio);
    QTest::mouseClick(t.buttons.value("Copy Post"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              qs(t.last_profile_content_pack["post"].get<std::string>()));
    QTest::mouseClick(t.buttons.value("Copy All"), Qt::LeftButton);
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
    ProfileCreationTab& t = ptab(a);
    a.dialogs->shown.clear();
    for (const char* label : {"Copy All", "Copy Bio", "Copy Post"})
        QTest::mouseClick(t.buttons.value(label), Qt::LeftButton);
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
    ProfileCreationTab& t = ptab(a);
    a.m().state().selected_platform_index = 1;  // LinkedIn: bio limit 2600
    t.refresh_profile_platforms_tree();

    CustomLimitsDialog* d = open_limits(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->entries[1]->placeholderText(), "default: 750");
    EXPECT_EQ(d->entries[0]->placeholderText(), "default: 75");
    set_text(d->entries[0], "40");
    set_text(d->entries[1], "120");
    const int before = t.profile_content_generation_count;
    QTest::mouseClick(d->apply_button, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !t.open_dialog; }));
    EXPECT_EQ(t.profile_content_generation_count, before + 1);
    EXPECT_EQ(t.custom_char_limits,
              (profile_content::CustomCharLimits{{"headline", 40}, {"bio", 120}}));
    EXPECT_LE(qs(t.last_profile_content_pack["bio"].get<std::string>()).size(), 120);

    // A bad entry removes only its own limit; the others are shown and kept.
    for (const char* bad : {"abc", "0", "-5"}) {
        SCOPED_TRACE(bad);
        d = open_limits(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->entries[0]->text(), "40");
        set_text(d->entries[1], bad);
        QTest::mouseClick(d->apply_button, Qt::LeftButton);
        EXPECT_TRUE(wait_until([&] { return !t.open_dialog; }));
        EXPECT_EQ(t.custom_char_limits, (profile_content::CustomCharLimits{{"headline", 40}}));
        t.custom_char_limits.insert("bio", 120);
    }

    // "Clear All" empties the map at once, and "Cancel" does not bring it back.
    d = open_limits(a);
    ASSERT_NE(d, nullptr);
    const QString shown = t.generated_profile_content->toPlainText();
    QTest::mouseClick(d->clear_button, Qt::LeftButton);
    EXPECT_TRUE(t.custom_char_limits.isEmpty());
    EXPECT_TRUE(d->entries[0]->text().isEmpty());
    QTest::mouseClick(d->cancel_button, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !t.open_dialog; }));
    EXPECT_TRUE(t.custom_char_limits.isEmpty());
    EXPECT_EQ(t.generated_profile_content->toPlainText(), shown);
}
