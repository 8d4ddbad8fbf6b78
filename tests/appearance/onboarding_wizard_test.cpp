// The first-run wizard over live brand values, its dialogs answered by a recorder.
#include "appearance/onboarding_wizard.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "support/recording_dialogs.h"
#include "ui/bound_value.h"

using namespace quorvik;
using quorvik::test::RecordingDialogs;

namespace {

// Fixture that opens an OnboardingWizard over seven brand values, each starting as "old <key>",
// with a RecordingDialogs object answering its dialogs; it records each completion callback and
// each keywords_chosen signal so the tests can check what the wizard reported and what it wrote
// back.
struct Wizard {
    QWidget owner;
    // Parents every BoundText, so the values are deleted with the fixture; the brand map only
    // holds raw pointers to them.
    std::unique_ptr<QObject> values_owner = std::make_unique<QObject>();
    QMap<QString, BoundText*> brand;
    RecordingDialogs dialogs;
    std::vector<bool> completions;
    std::vector<std::pair<QString, QString>> keywords;
    // QPointer becomes null once the wizard deletes itself, which is how the tests detect that
    // completing, skipping or closing ended it.
    QPointer<OnboardingWizard> w;

    Wizard() {
        for (const char* key : {"site_name", "site_url", "company_description", "username", "email",
                                "password", "founder_name"}) {
            // The "old " prefix, as in "old site_name", lets a test tell whether a step copied its
            // field back into the value.
            brand.insert(key, new BoundText(QString("old ") + key, values_owner.get()));
        }
        owner.show();
        w = new OnboardingWizard(&owner, brand, dialogs,
                                 [this](bool skipped) { completions.push_back(skipped); });
        QObject::connect(w, &OnboardingWizard::keywords_chosen,
                         [this](const QString& p, const QString& s) {
                             keywords.push_back({p, s});
                         });
    }
    // Reads the bound value rather than the field, so it shows only what the wizard has taken
    // over.
    QString value(const char* key) const { return brand.value(key)->get(); }
    // The ASSERT_NE below returns only from this helper when the current step has no such field,
    // though the failure is still recorded for the test.
    void type(const char* key, const QString& text) {
        QLineEdit* e = w->field(key);
        ASSERT_NE(e, nullptr) << key;
        // Select-all followed by Delete empties the field, so the typed text replaces the old
        // value; typing "" leaves the field blank.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    void next() { QTest::mouseClick(w->next_button, Qt::LeftButton); }
    QStringList warnings() const {
        QStringList out;
        // The tests read the refusal warnings from "box:1" and the completion notice from "box:0",
        // so this joins only the "box:1" entries as "title|message".
        for (const auto& s : dialogs.of("box:1")) out << s.title + "|" + s.message;
        return out;
    }
};

}  // namespace

TEST(OnboardingWizard, StepsShowTheirNumberBarAndButton) {
    Wizard t;
    ASSERT_TRUE(t.w->isVisible());
    EXPECT_EQ(t.w->windowTitle(), "Welcome - Quick Setup (3 Steps)");
    EXPECT_EQ(t.w->size(), QSize(700, 600));
    // Qt treats "&" in button text as a mnemonic marker, so "&&" is needed to display a single
    // ampersand.
    EXPECT_EQ(t.w->skip_button->text(), "Skip && Use Defaults");  // one "&" shown
    EXPECT_LT(t.w->skip_button->x(), t.w->next_button->x());

    const struct {
        int step;
        QString label;
        QString button;
        QStringList fields;
    } steps[] = {
        {1,
         "Step 1 of 3",
         QString::fromUtf8("Next \u2192"),
         {"site_name", "site_url", "company_description"}},
        {2, "Step 2 of 3", QString::fromUtf8("Next \u2192"), {"username", "email", "password"}},
        {3,
         "Step 3 of 3",
         QString::fromUtf8("\u2713 Complete"),
         {"primary_keyword", "secondary_keywords"}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(t.w->current_step(), s.step);
        EXPECT_EQ(t.w->step_label->text(), s.label);
        // Cross-multiplied so the check holds for any bar maximum; with a maximum of 300, step 2
        // needs a value of 200.
        EXPECT_EQ(t.w->progress->value() * 3, s.step * t.w->progress->maximum());
        EXPECT_EQ(t.w->next_button->text(), s.button);
        for (const QString& key : s.fields) {
            QLineEdit* e = t.w->field(key);
            ASSERT_NE(e, nullptr) << key.toStdString();
            EXPECT_FALSE(e->placeholderText().isEmpty()) << key.toStdString();
            EXPECT_FALSE(e->accessibleName().isEmpty()) << key.toStdString();
        }
        if (s.step == 1) {
            EXPECT_EQ(t.w->field("site_name")->text(), "old site_name");
        }
        if (s.step == 2) {
            EXPECT_EQ(t.w->field("password")->echoMode(), QLineEdit::Password);
        }
        if (s.step == 3) {
            EXPECT_EQ(t.w->field("primary_keyword")->text(), "best crypto trading bot");
            // field() finds only widgets of the current step, so a null result for a step-1 key
            // shows that the earlier pages were removed.
            EXPECT_EQ(t.w->field("site_name"), nullptr) << "earlier steps are cleared";
            // Stops before clicking on step 3, because that click would complete the wizard and
            // close it.
            break;
        }
        t.next();
    }
    EXPECT_TRUE(t.warnings().isEmpty());
}

// Each click reports only the first blank field in order, and a field holding only whitespace
// counts as blank.
TEST(OnboardingWizard, BlankRequiredEntriesAreRefusedInOrder) {
    Wizard t;
    t.type("site_name", "   ");
    t.type("site_url", "");
    // Both fields are blank, yet only the brand-name warning appears; the URL warning comes on the
    // next click, after the name is filled.
    t.next();
    t.type("site_name", "Acme");
    t.next();
    EXPECT_EQ(t.w->current_step(), 1);
    // No value of the step is written back until every required field of that step passes.
    EXPECT_EQ(t.value("site_name"), "old site_name") << "nothing taken over on a refusal";
    EXPECT_EQ(t.warnings(), (QStringList{"Missing Info|Please enter your brand name.",
                                         "Missing Info|Please enter your website URL."}));

    t.type("site_url", "https://acme.test");
    t.type("company_description", "");
    t.next();
    ASSERT_EQ(t.w->current_step(), 2);
    EXPECT_EQ(t.value("site_name"), "Acme");
    EXPECT_EQ(t.value("company_description"), "") << "the description may be empty";

    // Clearing the recorded dialogs makes warnings() list only the step-2 refusals.
    t.dialogs.shown.clear();
    for (const char* key : {"username", "email", "password"}) t.type(key, " ");
    t.next();
    t.type("username", "acme");
    t.next();
    t.type("email", "a@acme.test");
    t.next();
    EXPECT_EQ(t.w->current_step(), 2);
    EXPECT_EQ(t.warnings(), (QStringList{"Missing Info|Please enter a username.",
                                         "Missing Info|Please enter your email.",
                                         "Missing Info|Please create a password."}));
    t.type("password", " S3cret! ");
    t.next();
    EXPECT_EQ(t.w->current_step(), 3);
    // Whitespace alone is refused, but an accepted password is stored untrimmed, with its spaces.
    EXPECT_EQ(t.value("password"), " S3cret! ") << "taken as typed";
}

TEST(OnboardingWizard, CompletingSendsTheKeywordsThenCloses) {
    Wizard t;
    t.next();
    t.next();
    ASSERT_EQ(t.w->current_step(), 3);
    t.type("secondary_keywords", "bots, trading");
    t.next();
    EXPECT_EQ(
        t.keywords,
        (std::vector<std::pair<QString, QString>>{{"best crypto trading bot", "bots, trading"}}));
    ASSERT_EQ(t.dialogs.of("box:0").size(), 1u);
    EXPECT_EQ(t.dialogs.of("box:0")[0].title, "Setup Complete!");
    EXPECT_EQ(t.dialogs.of("box:0")[0].message,
              "Your basic info is saved.\n\nNext: Add backlink sites and start creating profiles!");
    EXPECT_EQ(t.completions, std::vector<bool>{false});
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.w.isNull(); }, 2000));
    // The username field was prefilled with the old value and never retyped, so passing step 2
    // left the value unchanged.
    EXPECT_EQ(t.value("username"), "old username");
}

TEST(OnboardingWizard, SkipAsksAndKeepsWhatEarlierStepsTookOver) {
    Wizard t;
    t.type("site_name", "Acme");
    t.type("site_url", "https://acme.test");
    t.type("company_description", "We build anvils.");
    t.next();
    t.type("username", "typed but not taken");

    // The recorder answers the next question with false, which declines the skip.
    t.dialogs.questions = {false};
    QTest::mouseClick(t.w->skip_button, Qt::LeftButton);
    ASSERT_EQ(t.dialogs.of("question").size(), 1u);
    EXPECT_EQ(t.dialogs.of("question")[0].title, "Skip Setup?");
    EXPECT_EQ(t.dialogs.of("question")[0].message,
              "Skip onboarding and use default values?\n\nYou can change these later.");
    EXPECT_EQ(t.w->current_step(), 2);
    // Declining keeps the current step and the text typed into it.
    EXPECT_EQ(t.w->field("username")->text(), "typed but not taken");
    EXPECT_TRUE(t.completions.empty());

    t.dialogs.questions = {true};
    QTest::mouseClick(t.w->skip_button, Qt::LeftButton);
    EXPECT_EQ(t.completions, std::vector<bool>{true});
    EXPECT_TRUE(t.keywords.empty());
    EXPECT_TRUE(t.dialogs.of("box:0").empty()) << "a skip shows no wizard box";
    EXPECT_EQ(t.value("site_name"), "Acme");
    EXPECT_EQ(t.value("company_description"), "We build anvils.");
    // Step 2 was never passed, so its typed username was never taken over, even though the skip
    // was confirmed.
    EXPECT_EQ(t.value("username"), "old username");
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.w.isNull(); }, 2000));
}

// Closing by the frame ends the wizard without a completion callback, while values taken over by
// step 1 stay.
TEST(OnboardingWizard, ClosingByTheFrameCallsNothing) {
    Wizard t;
    t.type("site_name", "Acme");
    t.type("site_url", "https://acme.test");
    t.next();
    t.w->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.w.isNull(); }, 2000));
    EXPECT_TRUE(t.completions.empty());
    EXPECT_EQ(t.value("site_name"), "Acme");
}
