#include "core/exports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/csv.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::TempBase;

namespace {

QDateTime stamp_time() {
    return QDateTime(QDate(2025, 1, 31), QTime(14, 25, 30));
}

std::vector<BacklinkSite> three_sites() {
    std::vector<BacklinkSite> sites(3);
    sites[0].name = "Plain";
    sites[0].signup_url = "https://a.test/join";
    sites[1].name = "Comma, Inc";
    sites[1].notes = "line one\nline \"two\"";
    sites[1].backlink_verified = true;
    sites[2].name = "N\xC3\xA9";
    sites[2].tags = "x,y";
    return sites;
}

}  // namespace

TEST(Exports, SitesCsvRoundTripsThroughImport) {
    TempBase dir;
    const auto paths = StoragePaths::under(dir.base());
    const auto sites = three_sites();
    const QString path = export_sites_csv(paths, sites, stamp_time());
    EXPECT_EQ(path, paths.SITE_EXPORTS_DIR + "/sites_20250131_142530.csv");
    const QByteArray bytes = dir.read("data/exports/sites/sites_20250131_142530.csv");
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const auto records = csv::parse(bytes);
    ASSERT_EQ(records.size(), 4u);
    for (const auto& r : records) EXPECT_EQ(r.size(), 21);
    EXPECT_EQ(records[2][18], "True");
    EXPECT_EQ(records[1][18], "False");
    EXPECT_TRUE(bytes.contains("\"Comma, Inc\""));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    EXPECT_EQ(import_sites_from_path(path), sites);

    // The same file with a byte-order mark imports the same sites.
    dir.write("bom.csv", QByteArray("\xEF\xBB\xBF") + bytes);
    EXPECT_EQ(import_sites_from_path(dir.base() + "/bom.csv"), sites);
}

TEST(Exports, EmptyListsAndJson) {
    TempBase dir;
    const auto paths = StoragePaths::under(dir.base());
    const QString csv_path = export_sites_csv(paths, {}, stamp_time());
    EXPECT_EQ(csv::parse(dir.read("data/exports/sites/" + QFileInfo(csv_path).fileName())).size(),
              1u);
    const QString json_path = export_sites_json(paths, {}, stamp_time());
    EXPECT_EQ(dir.read("data/exports/sites/sites_20250131_142530.json"), "[]");

    const auto sites = three_sites();
    export_sites_json(paths, sites, stamp_time());  // same second: replaces the file
    EXPECT_EQ(import_sites_from_path(json_path), sites);
    EXPECT_TRUE(dir.read("data/exports/sites/sites_20250131_142530.json").contains("N\\u00e9"));
}

TEST(Exports, BrandCsvHas22ColumnsAndNoPassword) {
    TempBase dir;
    Json values = PROFILE_DEFAULTS;
    values["password"] = "secret";
    values["site_name"] = "A, B";
    values.erase("phone");
    const QString path = export_profile_csv(StoragePaths::under(dir.base()), values, stamp_time());
    EXPECT_TRUE(path.endsWith("/exports/profiles/website_brand_setup_20250131_142530.csv"));
    const auto rows =
        csv::parse(dir.read("data/exports/profiles/website_brand_setup_20250131_142530.csv"));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 22);
    EXPECT_EQ(rows[0].last(), "active_template");
    const auto col = [&](const char* key) { return rows[1][rows[0].indexOf(key)]; };
    EXPECT_EQ(col("password"), "");
    EXPECT_EQ(col("phone"), "");
    EXPECT_EQ(col("site_name"), "A, B");
}

TEST(Imports, FileKindsAndErrors) {
    TempBase dir;
    dir.write("alias.CSV",
              "site_name,url,primary_anchor,unknown\r\nS,https://s.test,Anchor,zz\r\n");
    const auto sites = import_sites_from_path(dir.base() + "/alias.CSV");
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].name, "S");
    EXPECT_EQ(sites[0].signup_url, "https://s.test");
    EXPECT_EQ(sites[0].anchor_text, "Anchor");

    dir.write("short.csv", "name,signup_url,status\nOnly\n");
    const auto shorter = import_sites_from_path(dir.base() + "/short.csv");
    ASSERT_EQ(shorter.size(), 1u);
    EXPECT_EQ(shorter[0].status, "Queued");  // missing cells take defaults

    struct Case {
        const char* file;
        QByteArray content;
        const char* error_start;
    };
    const Case failures[] = {
        {"sites.txt", "name\nx\n", "Only JSON and CSV site imports are supported."},
        {"map.json", R"({"name": "x"})", "The JSON file must hold a list of sites."},
        {"bad.json", "[{", "The file is not valid JSON"},
        {"scalars.json", "[1]", "Every entry of the JSON list"},
        {"bom.json", "\xEF\xBB\xBF[]", "The JSON file begins with a byte-order mark"},
        {"latin1.csv", "name\nCaf\xe9\n", "The file is not valid UTF-8 text."},
        {"unclosed.csv", "name,notes\nA,\"open\nB,x\n",
         "The CSV file is damaged: the quoted cell that opens on line 2 is never closed."},
        {"nocolumns.csv", "Title;Address\nA;https://a.test\n",
         "The CSV file has none of the expected columns. Its first line must name some of: "
         "name, signup_url,"},
        {"deep.json", QByteArray(100000, '[') + QByteArray(100000, ']'),
         "The file is not valid JSON: it nests deeper than 512 levels"},
    };
    for (const auto& f : failures) {
        dir.write(f.file, f.content);
        try {
            import_sites_from_path(dir.base() + "/" + f.file);
            ADD_FAILURE() << f.file << " was accepted";
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(f.error_start, 0), 0u)
                << f.file << ": " << e.what();
        }
    }
    const QString missing = dir.base() + "/nope.csv";
    try {
        import_sites_from_path(missing);
        ADD_FAILURE();
    } catch (const ImportError& e) {
        EXPECT_EQ(std::string(e.what()), "File not found: " + missing.toStdString());
    }
}

TEST(Imports, CsvDelimitersAndBlankRows) {
    TempBase dir;
    struct Case {
        const char* file;
        QByteArray content;
        std::vector<std::pair<std::string, std::string>> name_and_url;
    };
    const Case cases[] = {
        {"semicolon.csv",
         "site_name;url;notes\r\n\"A; Ltd\";https://a.test;x, y\r\nB;https://b.test;\r\n",
         {{"A; Ltd", "https://a.test"}, {"B", "https://b.test"}}},
        {"tab.csv", "name\tsignup_url\nA\thttps://a.test\n", {{"A", "https://a.test"}}},
        // Only rows with nothing in them go; a row without name or URL is a site.
        {"blank.csv",
         "name,signup_url,notes\n,,\nA,,\n, ,\n,https://b.test,\n\n\"\",\"\"\n,,n\n",
         {{"A", ""}, {"", "https://b.test"}, {"", ""}}},
    };
    for (const auto& c : cases) {
        dir.write(c.file, c.content);
        const auto sites = import_sites_from_path(dir.base() + "/" + c.file);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& s : sites) got.emplace_back(s.name, s.signup_url);
        EXPECT_EQ(got, c.name_and_url) << c.file;
    }
    // Sites without a name or a URL survive an export and an import.
    std::vector<BacklinkSite> sites(3);
    sites[0].signup_url = "https://nameless.test";
    sites[1].name = "No URL";
    const auto paths = StoragePaths::under(dir.base());
    EXPECT_EQ(import_sites_from_path(export_sites_csv(paths, sites, stamp_time())), sites);
    EXPECT_EQ(import_sites_from_path(export_sites_json(paths, sites, stamp_time())), sites);
}

TEST(Imports, VerifiedFlagFromCsvText) {
    const std::pair<const char*, bool> cases[] = {
        {"True", true},   {"true", true}, {" YES ", true}, {"1", true},   {"False", false},
        {"false", false}, {"0", false},   {"", false},     {"no", false}, {"verified?", false}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(csv_truth(text), expected) << text;
}

TEST(Exports, SnapshotAndSeoFileNamesStayInTheirFolders) {
    TempBase dir;
    const auto paths = StoragePaths::under(dir.base());
    const Json payload = Json{{"profile", Json::object()}};
    EXPECT_EQ(export_template_snapshot(paths, "Default", payload),
              paths.TEMPLATES_DIR + "/default.json");
    export_template_snapshot(paths, "Default", Json{{"v", 2}});
    EXPECT_EQ(dir.read_json("data/templates/default.json")["v"], 2);
    EXPECT_EQ(template_file_stem("My Brand v1.2"), "my_brand_v1_2");
    EXPECT_EQ(template_file_stem("../../etc/x"), "______etc_x");

    struct Case {
        Json package;
        const char* slug;
    };
    const Case cases[] = {{Json{{"page_type", "About Us"}}, "about_us"},
                          {Json{{"page_type", "Product/Landing Page"}}, "product_landing_page"},
                          {Json::object(), "page"},
                          {Json{{"page_type", "..\\x:y"}}, ".._x_y"}};
    for (const auto& c : cases) {
        EXPECT_EQ(seo_package_slug(c.package), c.slug);
        const QString path = export_seo_package(paths, c.package, stamp_time());
        EXPECT_EQ(QFileInfo(path).absolutePath(),
                  QFileInfo(paths.SEO_EXPORTS_DIR).absoluteFilePath());
        EXPECT_EQ(QFileInfo(path).fileName(), QString(c.slug) + "_20250131_142530.json");
    }
}

TEST(Exports, HistoryCsvCarriesEveryStoredFactOfACheck) {
    TempBase dir;
    const auto paths = StoragePaths::under(dir.base());
    HistoryRow weak;
    weak.page_url = "https://forum.test/u";
    weak.checked_at_ms = stamp_time().toMSecsSinceEpoch();
    weak.expected = "https://brand.test/\nhttps://brand.test/docs";
    weak.health = Health::weak;
    weak.weak_rels = "nofollow ugc";
    weak.noindex = true;
    weak.canonical = "https://forum.test/";
    weak.source = "browser";
    weak.anchor_texts = {"Brand", ""};
    weak.hrefs = {"/go?to=brand", ""};
    weak.change_reason = "Anchor changed from \"B\" to \"Brand\"";
    HistoryRow counts = weak;
    counts.health = Health::counts;
    counts.weak_rels.clear();
    counts.noindex = false;
    HistoryRow missing = counts;
    missing.health = Health::missing;
    const QString path = export_history_csv(
        paths, {{"Forum", weak}, {"Forum", counts}, {"Forum", missing}}, stamp_time());
    const auto rows = csv::parse(dir.read("data/exports/sites/" + QFileInfo(path).fileName()));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mid(9), (QStringList{"expected_urls", "rel", "noindex", "canonical", "source",
                                           "anchor_text", "href", "change_reason"}));
    EXPECT_EQ(rows[1].mid(9),
              (QStringList{weak.expected, "nofollow ugc", "yes", "https://forum.test/", "browser",
                           "Brand\n", "/go?to=brand\n", weak.change_reason}));
    // No weak token: followed where the links are, nothing where they are not.
    EXPECT_EQ(rows[2][10], "follow");
    EXPECT_EQ(rows[2][11], "no");
    EXPECT_EQ(rows[3][10], "");
}
