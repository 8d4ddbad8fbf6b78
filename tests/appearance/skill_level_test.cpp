// The stored skill level and its selector.
#include "appearance/skill_level.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "ui/ui_kit.h"

using namespace quorvik;

// stored_level reads app_settings.skill_level while ignoring case; an unknown name, an empty
// string, a non-string, a missing key or an app_settings that is not an object all give BEGINNER.
TEST(SkillLevelStore, ReadsAnyCaseAndFallsBackToBeginner) {
    const struct {
        const char* state;
        SkillLevel level;
    } cases[] = {
        {R"({"app_settings": {"skill_level": "expert"}})", SkillLevel::EXPERT},
        {R"({"app_settings": {"skill_level": "EXPERT"}})", SkillLevel::EXPERT},
        {R"({"app_settings": {"skill_level": "Intermediate"}})", SkillLevel::INTERMEDIATE},
        {R"({"app_settings": {"skill_level": "Novice"}})", SkillLevel::BEGINNER},
        {R"({"app_settings": {"skill_level": ""}})", SkillLevel::BEGINNER},
        {R"({"app_settings": {"skill_level": 3}})", SkillLevel::BEGINNER},
        {R"({"app_settings": {}})", SkillLevel::BEGINNER},
        {R"({"app_settings": "Expert"})", SkillLevel::BEGINNER},
        {R"({})", SkillLevel::BEGINNER},
    };
    // stored_level is static and works on parsed state, so no manager instance is needed.
    for (const auto& c : cases) {
        EXPECT_EQ(SkillLevelManager::stored_level(Json::parse(c.state)), c.level) << c.state;
    }
}

// store_level writes the display spelling, such as "Intermediate", and leaves the other keys in
// app_settings untouched.
TEST(SkillLevelStore, StoresTheDisplayValueBesideOtherSettings) {
    Json state = Json::parse(R"({"profile": {}, "app_settings": {"theme_hint": "x"}})");
    SkillLevelManager::store_level(state, SkillLevel::INTERMEDIATE);
    EXPECT_EQ(state["app_settings"],
              Json::parse(R"({"theme_hint": "x", "skill_level": "Intermediate"})"));

    // An app_settings that is not an object is replaced with one, so the stored level can be read
    // back.
    Json bare = Json::parse(R"({"app_settings": "broken"})");
    SkillLevelManager::store_level(bare, SkillLevel::EXPERT);
    EXPECT_EQ(bare["app_settings"]["skill_level"], "Expert");
    EXPECT_EQ(SkillLevelManager::stored_level(bare), SkillLevel::EXPERT);
}

TEST(SkillLevelSelector, MarksTheCurrentLevelAndReportsAClick) {
    QWidget owner;
    owner.show();
    SkillLevelManager manager(SkillLevel::INTERMEDIATE);
    // The returned dialog deletes itself after a choice or a close, so a QPointer is used to watch
    // it.
    QPointer<QDialog> dialog = manager.open_selector(&owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isVisible(); }, 2000));
    EXPECT_EQ(dialog->windowTitle(), "Choose Your Experience Level");
    EXPECT_EQ(dialog->size(), QSize(500, 300));

    const struct {
        const char* name;
        QString text;
        QString colour;
    } expected[] = {
        {"Beginner", "Beginner", "#555555"},
        {"Intermediate", QString::fromUtf8("\u2713 Intermediate"), "#2E9BDE"},
        {"Expert", "Expert", "#555555"},
    };
    int previous_y = -1;
    for (const auto& e : expected) {
        auto* button = dialog->findChild<QPushButton*>(e.name);
        ASSERT_NE(button, nullptr) << e.name;
        EXPECT_EQ(button->text(), e.text);
        // The current level's button gets the highlight colour and a check mark; the others stay
        // grey.
        EXPECT_EQ(ui::button_colour(button), e.colour);
        EXPECT_EQ(button->size(), QSize(120, 40));
        // Each button must sit lower than the one before, so the three are stacked top to bottom
        // in the listed order.
        EXPECT_GT(button->mapTo(dialog.data(), QPoint()).y(), previous_y) << "stacked in order";
        previous_y = button->mapTo(dialog.data(), QPoint()).y();
    }

    std::vector<SkillLevel> chosen;
    QObject::connect(&manager, &SkillLevelManager::level_chosen,
                     [&](SkillLevel l) { chosen.push_back(l); });
    QTest::mouseClick(dialog->findChild<QPushButton*>("Expert"), Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<SkillLevel>{SkillLevel::EXPERT});
    // A click emits the level and then closes the dialog, which deletes itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    // The holder follows only through the owner's set_skill_level.
    EXPECT_EQ(manager.current_level, SkillLevel::INTERMEDIATE);
}

// A manager built without a level starts at Beginner, shown by the check mark checked below.
TEST(SkillLevelSelector, ClosingByTheFrameChoosesNothing) {
    QWidget owner;
    owner.show();
    SkillLevelManager manager;
    int chosen = 0;
    QObject::connect(&manager, &SkillLevelManager::level_chosen, [&] { ++chosen; });
    QPointer<QDialog> dialog = manager.open_selector(&owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isVisible(); }, 2000));
    EXPECT_EQ(dialog->findChild<QPushButton*>("Beginner")->text(),
              QString::fromUtf8("\u2713 Beginner"));
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_EQ(chosen, 0);
}
