// The "SEO + Schema" tab driven through its real widgets: inputs, report,
// clipboard, export file and the state file on disk.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>

#include "appearance/tab_help.h"
#include "core/templates.h"
#include "tab_test_helpers.h"
#include "ui/ui_kit.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A configured brand (no template bootstrap) and stored page inputs.
Json seo_state(const Json& seo) {
    // One site named "Dir", a brand profile, and the given object as the whole seo section,
    // replacing anything state_with_sites put there.
    Json c = state_with_sites(Json::array({Json{{"name", "Dir"}}}));
    c["profile"] = Json{{"site_name", "Acme"}, {"site_url", "https://acme.test"}};
    c["seo"] = seo;
    return c;
}

// The FAQ's second line has no "|". The report test shows that such a line yields no FAQ idea. The
// excerpt is deliberately empty.
const Json WALLET_PAGE = Json{{"page_type", "Product/Landing Page"},
                              {"primary_keyword", "crypto wallet"},
                              {"secondary_keywords", "cold storage, self custody"},
                              {"page_url", "https://acme.test/wallet"},
                              {"publish_date", "2026-01-02"},
                              {"excerpt", ""},
                              {"faq_text", "Is it safe? | Keys never leave the device.\nno bar"}};

// Every lookup searches page(1), the SEO tab, by object name or by button label.
struct SeoApp : App {
    using App::App;
    SeoTab& seo() { return m().seo_tab(); }
    // The tab's widgets, on its page.
    QPushButton* seo_button(const QString& label) { return find_button(page(1), label); }
    QComboBox* page_type_menu() { return find<QComboBox>(page(1), "page_type"); }
    QLineEdit* entry(const char* key) { return find<QLineEdit>(page(1), key); }
    QPlainTextEdit* excerpt_box() { return find<QPlainTextEdit>(page(1), "excerpt"); }
    QPlainTextEdit* faq_box() { return find<QPlainTextEdit>(page(1), "faq_text"); }
    QPlainTextEdit* seo_output() { return find<QPlainTextEdit>(page(1), "seo_output"); }
    // When the button is absent, ASSERT_NE only returns from press. The failure is still recorded,
    // but the calling test keeps running.
    void press(const QString& label) {
        QPushButton* b = seo_button(label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Select-all followed by Delete empties the entry through real key events, so the entry ends
    // up holding exactly text.
    void retype(const char* key, const QString& text) {
        entry(key)->selectAll();
        QTest::keyClick(entry(key), Qt::Key_Delete);
        type_text(entry(key), text);
    }
    QString output() { return seo_output()->toPlainText(); }
};

}  // namespace

// With an empty seo object, every input shows its default value. The page URL is taken from the
// profile's site_url.
TEST(SeoTabLayout, FieldsCarryTheirLabelsAndTabMovesThroughThem) {
    TempBase dir;
    dir.write_json("data/config.json", seo_state(Json::object()));
    SeoApp a(dir);

    QStringList page_types;
    for (const std::string& t : PAGE_TYPE_OPTIONS) page_types << qs(t);
    EXPECT_EQ(menu_items(a.page_type_menu()), page_types);
    EXPECT_EQ(a.page_type_menu()->currentText(), "Blog Post");
    EXPECT_EQ(a.entry("primary_keyword")->text(), "your main keyword");
    EXPECT_EQ(a.entry("page_url")->text(), "https://acme.test");
    EXPECT_EQ(a.entry("publish_date")->text(), "2026-12-16");
    EXPECT_TRUE(a.output().isEmpty());
    EXPECT_EQ(a.excerpt_box()->height(), 160);
    EXPECT_EQ(a.faq_box()->height(), 160);

    QPushButton* help = a.seo_button(QString::fromUtf8("\u2753 Help"));
    ASSERT_NE(help, nullptr);
    // It opens the tab's own help.
    QTest::mouseClick(help, Qt::LeftButton);
    // The dialog is waited for rather than expected at once. It is closed before the button is
    // measured and the focus walk begins.
    ASSERT_TRUE(wait_until([&] { return a.m().window()->findChild<TabHelpDialog*>() != nullptr; }));
    EXPECT_TRUE(a.m().window()->findChild<TabHelpDialog*>()->windowTitle().startsWith("Help - "));
    a.m().window()->findChild<TabHelpDialog*>()->close();
    EXPECT_EQ(help->size(), QSize(80, 28));

    // Tab walks the column top to bottom, then the copy buttons and the report.
    const std::vector<QWidget*> expected = {
        a.page_type_menu(),
        a.entry("primary_keyword"),
        a.entry("secondary_keywords"),
        a.entry("page_url"),
        a.entry("publish_date"),
        a.excerpt_box(),
        a.faq_box(),
        a.seo_button("Generate SEO Package"),
        a.seo_button("Copy Output"),
        a.seo_button("Export JSON"),
        a.seo_button("Copy Schema"),
        a.seo_button("Copy Meta"),
        a.seo_button("Copy Title"),
        a.seo_output(),
    };
    // Starting at the page-type menu, pressing Tab 13 times must visit these 14 widgets in this
    // exact order.
    EXPECT_EQ(tab_through(a, 1, a.page_type_menu(), int(expected.size()) - 1), expected);
    const QStringList names = {"Page Type",
                               "Primary Keyword",
                               "Secondary Keywords",
                               "Page URL",
                               "Publish Date",
                               "Page Content Excerpt",
                               "FAQs (one per line: Question | Answer)"};
    // Only the first seven widgets are inputs, and each must carry its visible label as its
    // accessible name.
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(expected[i]->accessibleName(), names[i]);
    EXPECT_EQ(a.seo_output()->accessibleName(), "SEO Recommendations + JSON-LD");
}

TEST(SeoGenerate, ReportListsThePackageAndAKeywordOfSpacesIsRefused) {
    TempBase dir;
    dir.write_json("data/config.json", seo_state(WALLET_PAGE));
    SeoApp a(dir);
    EXPECT_EQ(a.page_type_menu()->currentText(), "Product/Landing Page");
    // An empty list of shown dialogs means generation raised no notice.
    a.press("Generate SEO Package");
    ASSERT_TRUE(a.dialogs->shown.empty());

    const Json& pkg = a.seo().last_seo_package;
    ASSERT_TRUE(pkg.is_object());
    EXPECT_EQ(pkg["primary_keyword"], "crypto wallet");
    EXPECT_EQ(pkg["generated_at"], "2026-12-16 09:15");
    const QString report = a.output();
    // The report has no trailing newline, so splitting on "\n" adds no empty last line. The title
    // line is the keyword, then " | ", then site_name: "crypto wallet | Acme".
    EXPECT_FALSE(report.endsWith('\n'));
    const QStringList lines = report.split('\n');
    EXPECT_EQ(lines.mid(0, 7),
              (QStringList{"SEO PACKAGE FOR: crypto wallet", "Page Type: Product/Landing Page",
                           "Generated: 2026-12-16 09:15", "", "OPTIMIZED TITLE",
                           "crypto wallet | Acme", ""}));
    const qsizetype headings = lines.indexOf("RECOMMENDED HEADINGS");
    EXPECT_EQ(lines.mid(headings + 1, 6),
              (QStringList{"H1: crypto wallet", "H2: Why This Matters",
                           "H2: Key Benefits and Trust Signals", "H2: How It Works",
                           "H2: Frequently Asked Questions", ""}));
    // One "- " line per internal link, in package order.
    const qsizetype links = lines.indexOf("INTERNAL LINKS");
    ASSERT_GT(links, headings);
    const Json& first = pkg["internal_links"][0];
    EXPECT_EQ(lines[links + 1],
              qs("- " + first["label"].get<std::string>() + ": " + first["url"].get<std::string>() +
                 " (" + first["reason"].get<std::string>() + ")"));
    const qsizetype faq = lines.indexOf("FAQ IDEAS");
    EXPECT_EQ(faq - links - 2, qsizetype(pkg["internal_links"].size()));
    EXPECT_EQ(lines.mid(faq + 1, 3),
              (QStringList{"- Is it safe? -> Keys never leave the device.", "", "JSON-LD"}));
    // The report ends with the JSON-LD heading followed by the package's schema text, verbatim.
    EXPECT_TRUE(report.endsWith("\nJSON-LD\n" + qs(pkg["schema_json"].get<std::string>())));
    // Generating saved the inputs.
    EXPECT_EQ(dir.read_json("data/config.json")["seo"]["faq_text"], WALLET_PAGE["faq_text"]);

    // A keyword made only of spaces must be refused before anything else happens. One info dialog
    // is shown, and the output, the package and the bytes of config.json all stay unchanged, even
    // though secondary_keywords was edited too.
    const QByteArray saved = dir.read("data/config.json");
    const Json before = pkg;
    a.retype("primary_keyword", "   ");
    a.retype("secondary_keywords", "changed");
    a.press("Generate SEO Package");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].what, "notify:info");
    EXPECT_EQ(a.dialogs->shown[0].title, "Missing Keyword");
    EXPECT_EQ(a.dialogs->shown[0].message, "Enter a primary keyword.");
    EXPECT_EQ(a.output(), report);
    EXPECT_EQ(a.seo().last_seo_package, before);
    EXPECT_EQ(dir.read("data/config.json"), saved);
}

TEST(SeoCopy, OutputCopiesTheEditedReportSectionsTakeTheLastPackage) {
    TempBase dir;
    dir.write_json("data/config.json", seo_state(WALLET_PAGE));
    SeoApp a(dir);

    // Nothing generated yet: every copy and the export refuse.
    const std::pair<const char*, const char*> refusals[] = {{"Copy Output", "Nothing to Copy"},
                                                            {"Copy Title", "Nothing to Copy"},
                                                            {"Copy Meta", "Nothing to Copy"},
                                                            {"Copy Schema", "Nothing to Copy"},
                                                            {"Export JSON", "Nothing to Export"}};
    for (const auto& [button, title] : refusals) {
        a.dialogs->shown.clear();
        a.press(button);
        ASSERT_EQ(a.dialogs->shown.size(), 1u) << button;
        EXPECT_EQ(a.dialogs->shown[0].title, title) << button;
        EXPECT_EQ(a.dialogs->shown[0].message, "Generate SEO output first.") << button;
    }
    // The export folder must be absent or empty, so no refusal wrote a file.
    EXPECT_FALSE(QDir(dir.data() + "/exports/seo").exists() &&
                 !QDir(dir.data() + "/exports/seo").isEmpty());

    a.press("Generate SEO Package");
    const Json pkg = a.seo().last_seo_package;
    QPlainTextEdit* out = a.seo_output();
    // The user's edit goes to the end of the report, and the keyword changes afterwards. Copy
    // Output must take the edited text, trimmed. Title, Meta and Schema must come from
    // last_seo_package, not from the current inputs.
    out->moveCursor(QTextCursor::End);
    type_text(out, "  Reviewed by Ada  ");
    a.retype("primary_keyword", "other keyword");  // the package stays as generated

    struct Case {
        const char* button;
        QString clipboard;
        const char* message;
    };
    const Case cases[] = {
        {"Copy Output", out->toPlainText().trimmed(), "SEO output copied to clipboard."},
        {"Copy Title", qs(pkg["title"].get<std::string>()), "Title copied to clipboard."},
        {"Copy Meta", qs(pkg["meta_description"].get<std::string>()),
         "Meta description copied to clipboard."},
        {"Copy Schema", qs(pkg["schema_json"].get<std::string>()),
         "JSON-LD schema copied to clipboard."},
    };
    EXPECT_TRUE(cases[0].clipboard.endsWith("Reviewed by Ada"));
    for (const Case& c : cases) {
        a.dialogs->shown.clear();
        a.press(c.button);
        EXPECT_EQ(clipboard_text(), c.clipboard) << c.button;
        ASSERT_EQ(a.dialogs->shown.size(), 1u) << c.button;
        EXPECT_EQ(a.dialogs->shown[0].title, "Copied") << c.button;
        EXPECT_EQ(a.dialogs->shown[0].message, c.message) << c.button;
    }

    // A report the user emptied down to blanks has nothing to copy.
    out->setPlainText(" \n\t ");
    a.dialogs->shown.clear();
    a.press("Copy Output");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Nothing to Copy");
    EXPECT_EQ(clipboard_text(), cases[3].clipboard);
}

TEST(SeoExport, WritesTheShownPackageUnderASafeNameOrSaysWhyNot) {
    TempBase dir;
    dir.write_json("data/config.json", seo_state(Json{{"primary_keyword", "crypto wallet"}}));
    SeoApp a(dir);
    a.m().tabview()->setCurrentIndex(1);
    choose(a.page_type_menu(), "Product/Landing Page");
    // Choosing from the menu updates the tab's page_vars entry right away.
    EXPECT_EQ(a.seo().page_vars["page_type"]->get(), "Product/Landing Page");
    a.press("Generate SEO Package");
    const Json shown = a.seo().last_seo_package;

    // Inputs change, but nothing is generated again.
    a.retype("primary_keyword", "something else");
    choose(a.page_type_menu(), "About Us");
    a.dialogs->shown.clear();
    a.press("Export JSON");

    const QString seo_dir = QFileInfo(dir.data() + "/exports/seo").absoluteFilePath();
    const QString path = seo_dir + "/product_landing_page_20261216_091500.json";
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].what, "notify:info");
    EXPECT_EQ(a.dialogs->shown[0].title, "Exported");
    EXPECT_EQ(a.dialogs->shown[0].message, "Saved SEO package to:\n" + path);
    // Exactly one file lands in the folder: the one named in the dialog.
    EXPECT_EQ(QDir(seo_dir).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    const Json written =
        dir.read_json("data/exports/seo/product_landing_page_20261216_091500.json");
    EXPECT_EQ(written, shown);
    EXPECT_EQ(written["primary_keyword"], "crypto wallet");

    // A folder that cannot be made: "Export Failed", nothing claimed.
    ASSERT_TRUE(QDir(seo_dir).removeRecursively());
    dir.write("data/exports/seo", "not a folder");
    a.dialogs->shown.clear();
    a.press("Export JSON");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].what, "notify:error");
    EXPECT_EQ(a.dialogs->shown[0].title, "Export Failed");
    EXPECT_TRUE(a.dialogs->shown[0].message.contains("could not be exported"))
        << a.dialogs->shown[0].message.toStdString();
}

TEST(SeoTemplate, ApplyingATemplateFillsTheBoxesAndTheStateFileReadsThem) {
    TempBase dir;
    // The empty excerpt and the whitespace-only FAQ are both filled when the Default template is
    // applied, and the keyword entry is filled too.
    dir.write_json("data/config.json", seo_state(Json{{"excerpt", ""}, {"faq_text", "  "}}));
    SeoApp a(dir);
    const Json& tpl = get_template("Default");
    choose(a.template_menu(), "Default");
    EXPECT_EQ(a.excerpt_box()->toPlainText(), qs(tpl["seo"]["excerpt"].get<std::string>()));
    EXPECT_EQ(a.faq_box()->toPlainText(), qs(tpl["seo"]["faq_text"].get<std::string>()));
    EXPECT_EQ(a.entry("primary_keyword")->text(),
              qs(tpl["seo"]["primary_keyword"].get<std::string>()));

    // What the user types in a box is what the state file keeps, trimmed.
    a.excerpt_box()->clear();
    type_text(a.excerpt_box(), "  Own words for Café Łódź 東京  ");
    ASSERT_TRUE(a.m()._save_config());
    const Json saved = dir.read_json("data/config.json")["seo"];
    EXPECT_EQ(saved["excerpt"], "Own words for Café Łódź 東京");
    EXPECT_EQ(saved["faq_text"], tpl["seo"]["faq_text"]);

    // A second application keeps the user's excerpt.
    choose(a.template_menu(), "Default");
    EXPECT_EQ(a.excerpt_box()->toPlainText(), "  Own words for Café Łódź 東京  ");
}

// The laid-out tab fits the fixed-width window. Set QUORVIK_SCREENSHOT to a
// file name to keep a picture of it.
TEST(SeoLook, TabFitsTheWindowAndTheReportIsDark) {
    TempBase dir;
    dir.write_json("data/config.json", seo_state(WALLET_PAGE));
    SeoApp a(dir);
    a.m().tabview()->setCurrentIndex(1);
    a.press("Generate SEO Package");
    // The short wait lets pending layout and paint events run before any widget is measured.
    QTest::qWait(50);

    QWidget* root = a.m().window();
    // Every button on the tab must lie horizontally inside the window and be at least as wide as
    // its minimum size hint.
    for (QPushButton* b : a.page(1)->findChildren<QPushButton*>()) {
        const QRect r(b->mapTo(root, QPoint(0, 0)), b->size());
        EXPECT_GE(r.left(), 0) << b->text().toStdString();
        EXPECT_LE(r.right(), root->width()) << b->text().toStdString();
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
    }
    // The copy buttons run left to right as Schema, then Meta, then Title.
    auto x = [&](const char* label) { return a.seo_button(label)->mapTo(root, QPoint()).x(); };
    EXPECT_LT(x("Copy Schema"), x("Copy Meta"));
    EXPECT_LT(x("Copy Meta"), x("Copy Title"));
    for (const char* label : {"Copy Schema", "Copy Meta", "Copy Title"}) {
        EXPECT_EQ(ui::button_colour(a.seo_button(label)), "#2a5a8a");
        EXPECT_GE(a.seo_button(label)->width(), 100);
    }
    auto* scroll = root->findChild<QScrollArea*>("seo_inputs_scroll");
    ASSERT_NE(scroll, nullptr);
    // The input column is 500 pixels wide. The report must still get at least 300 pixels and end
    // inside the window.
    EXPECT_EQ(scroll->width(), 500);
    const QRect out(a.seo_output()->mapTo(root, QPoint()), a.seo_output()->size());
    EXPECT_LE(out.right(), root->width());
    EXPECT_GE(out.width(), 300);

    // The pixel sampled 5 pixels in from the viewport's bottom-right corner is background, away
    // from any text.
    const QImage image = a.seo_output()->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5).name(), "#1e1e1e");
    EXPECT_EQ(a.seo_output()->palette().color(QPalette::Text).name(), "#8fffd1");

    // ".png" in the name becomes "-seo.png", so "shot.png" is saved as "shot-seo.png". A name
    // without ".png" is used unchanged.
    if (const QByteArray path = qgetenv("QUORVIK_SCREENSHOT"); !path.isEmpty()) {
        root->grab().save(QString::fromLocal8Bit(path).replace(".png", "-seo.png"));
    }
}
