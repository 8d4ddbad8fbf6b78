// The report as a user hands it over: read back with poppler and an HTML
// parser, from a data folder that is only read.
#include "report/report.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "core/link_history.h"

using namespace quorvik;

namespace {

// TARGET is the link every history row expects, and the href it records whenever the checked page
// still had links.
const QString TARGET = "https://acme.test/";

// A status of -1 marks a process that did not end normally, so asserting 0 also fails on a crash.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// Blocks for up to 60000 ms, then reads all of stdout and stderr as UTF-8 once the process has
// finished.
Ran run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Only Health::counts gets the status "Verified". When health_had_links(health) is false, the
// anchor argument is ignored and both anchor text and href are left empty. For example,
// Health::missing records no anchor and no href at all.
HistoryRow check(const QString& page, qint64 when, Health health, const QString& anchor) {
    HistoryRow r;
    r.page_key = page_key(page);
    r.page_url = page;
    r.final_url = page;
    r.expected = TARGET;
    r.checked_at_ms = when;
    r.health = health;
    r.http_status = 200;
    r.status = health == Health::counts ? "Verified" : "Needs Follow-Up";
    r.summary = health_text(health);
    const bool linked = health_had_links(health);
    r.anchor_texts = {linked ? anchor : QString()};
    r.hrefs = {linked ? TARGET : QString()};
    return r;
}

QString forum_page(int i) {
    return QString("https://forum%1.test/u/acme").arg(i);
}

// A data folder of `sites` sites, each checked twice in the last weeks: the
// first loses its link, the second's anchor changes, the rest hold.
class ReportFolder {
  public:
    // Writes config.json first and then the SQLite history, both into dir. The report later reads
    // only that folder.
    explicit ReportFolder(int sites) {
        Json list = Json::array();
        for (int i = 0; i < sites; ++i)
            list.push_back(
                {{"name", ss(QString("Forum %1").arg(i))}, {"profile_url", ss(forum_page(i))}});
        const Json state = {{"profile",
                             {{"site_name", "Acme Widgets"},
                              {"site_url", "https://acme.test/"},
                              {"default_target_url", ss(TARGET)}}},
                            {"sites", list}};
        QFile config(dir.filePath("config.json"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray::fromStdString(state.dump()));
        config.close();
        // Pass 0 is dated now minus 20 days and pass 1 now minus 10 days. Both fall inside the
        // 30-day and the 90-day periods.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 day = 24 * 3600 * 1000LL;
        LinkHistory history(dir.filePath("link_history.sqlite"));
        for (int pass = 0; pass < 2; ++pass) {
            QList<HistoryRow> rows;
            for (int i = 0; i < sites; ++i) {
                Health health = Health::counts;
                QString anchor = "Acme";
                // In the latest pass, site 0 is missing and every other site counts. With 3 sites
                // that gives the "Counts 2" and "Missing 1" the PDF test looks for.
                if (pass == 1 && i == 0) health = Health::missing;
                if (pass == 1 && i == 1) anchor = "Acme Widgets Inc";
                rows.append(check(forum_page(i), now - (20 - 10 * pass) * day, health, anchor));
            }
            // Each pass appends its rows first and then a pass record carrying the same timestamp
            // as those rows.
            history.append(rows);
            PassRow p;
            p.started_at_ms = now - (20 - 10 * pass) * day;
            p.scope = "all";
            history.append_pass(p);
        }
    }

    // Reports go into out, never into dir, so writing one cannot change the fingerprint of the
    // data folder.
    QString path(const QString& name) const { return out.filePath(name); }
    // Returns the command's status and, when err is given, everything the command printed.
    int report(const QString& file, QString* err = nullptr,
               ReportPeriod period = ReportPeriod::days90) {
        QString text;
        QTextStream stream(&text);
        const int status = report::write_report_command(dir.path(), path(file), period, stream);
        stream.flush();
        if (err) *err = text;
        return status;
    }

    QTemporaryDir dir;
    QTemporaryDir out;
};

// Hashes each file's name and contents in name order with SHA-256. An added, removed, renamed or
// changed file alters the result. Subfolders are not hashed, and a file that cannot be opened adds
// only its name.
QByteArray folder_fingerprint(const QString& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files, QDir::Name)) {
        hash.addData(f.fileName().toUtf8());
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
    }
    return hash.result();
}

TEST(Report, PdfHoldsTheBrandCountsAndChangesAsTextAndAPicture) {
    ReportFolder folder(3);
    const QByteArray before = folder_fingerprint(folder.dir.path());
    QString err;
    ASSERT_EQ(folder.report("acme.pdf", &err), 0) << err.toStdString();
    // Only read: not a byte of the data folder changed, no file was added.
    EXPECT_EQ(folder_fingerprint(folder.dir.path()), before);

    // The "-" argument sends the text to stdout. simplified() joins the PDF's line breaks, so a
    // phrase that wraps across lines still matches.
    const Ran text = run("pdftotext", {folder.path("acme.pdf"), "-"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    for (const char* wanted :
         {"Acme Widgets", "https://acme.test/", "Counts 2", "Missing 1", "Link removed",
          "Anchor changed from \"Acme\" to \"Acme Widgets Inc\"", "Forum 0", "Anchor text",
          "Page 1 of"})
        EXPECT_TRUE(text.out.simplified().contains(wanted)) << wanted << "\n"
                                                            << text.out.toStdString();

    // Renders only page 1, at 40 dpi, as out/page*.png. The glob is used because pdftoppm adds its
    // own page suffix to the name.
    const Ran picture = run("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1",
                                         folder.path("acme.pdf"), folder.path("page")});
    ASSERT_EQ(picture.status, 0) << picture.err.toStdString();
    const QStringList pngs = QDir(folder.out.path()).entryList({"page*.png"});
    ASSERT_EQ(pngs.size(), 1);
    const QImage page(folder.path(pngs[0]));
    // Samples every second pixel in both directions to count the distinct colours.
    QSet<QRgb> colours;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) colours.insert(page.pixel(x, y));
    // Text, the bar's and the chart's colours: far more than a blank page.
    EXPECT_GT(colours.size(), 20);
}

TEST(Report, ALargeReportRepeatsTheTableHeaderOnEveryPage) {
    // 1000 sites make the table run across many pages.
    ReportFolder folder(1000);
    ASSERT_EQ(folder.report("large.pdf"), 0);
    // pdftotext separates pages with form feeds. A trailing empty piece after the last one is
    // dropped so it is not counted as a page.
    const Ran text = run("pdftotext", {"-layout", folder.path("large.pdf"), "-"});
    ASSERT_EQ(text.status, 0);
    QStringList pages = text.out.split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    ASSERT_GT(pages.size(), 10);
    // The table begins on the first page that says "Checked links". From there on, every page must
    // repeat the header and show "Page i of n", with i counted from 1 and n the number of pages
    // pdftotext found.
    const auto start = std::find_if(pages.begin(), pages.end(),
                                    [](const QString& p) { return p.contains("Checked links"); });
    ASSERT_NE(start, pages.end());
    const qsizetype table_starts = start - pages.begin();
    for (qsizetype i = table_starts; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains("Anchor text") && pages[i].contains("First seen"))
            << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(QString("Page %1 of %2").arg(i + 1).arg(pages.size())))
            << "page " << i + 1;
    }
    // The last site's row is there once: none fell between pages.
    EXPECT_EQ(text.out.count("Forum 999"), 1);
}

TEST(Report, HtmlParsesAndLoadsNothingFromOutside) {
    ReportFolder folder(3);
    ASSERT_EQ(folder.report("acme.html"), 0);
    const QString file = folder.path("acme.html");
    // A status of 0 together with empty stderr means libxml2's HTML parser raised no error or
    // warning.
    const Ran parsed = run("xmllint", {"--html", "--noout", file});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.err, "") << parsed.err.toStdString();
    // Every src is inline; no stylesheet, script, frame or object points elsewhere.
    const Ran sources = run("xmllint", {"--html", "--xpath", "//@src", file});
    ASSERT_EQ(sources.status, 0);
    // xmllint prints each attribute as src="…", separated by spaces. Base64 data contains no
    // spaces, so splitting on a space yields one entry per attribute.
    const QStringList srcs = sources.out.split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(srcs.isEmpty());
    for (const QString& src : srcs) EXPECT_TRUE(src.startsWith("src=\"data:image/png;base64,"));
    const Ran outside = run(
        "xmllint", {"--html", "--xpath", "count(//link|//script|//iframe|//object|//embed)", file});
    EXPECT_EQ(outside.out.trimmed(), "0");
    QFile html(file);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    // A CSS url( is how a style would fetch a font or an image.
    EXPECT_FALSE(text.contains("url(")) << "a style that loads";
    EXPECT_TRUE(text.contains("Acme Widgets"));
    EXPECT_TRUE(text.contains("Link removed"));
    EXPECT_TRUE(text.contains("<a href=\"https://forum0.test/u/acme\">"));
}

TEST(Report, FailuresAreSaidAndNothingIsWritten) {
    ReportFolder folder(1);
    QString err;
    // Each case must return 1, print its message, and leave no file at its target path. The three
    // cases are an absent data folder, an unknown extension and a missing parent folder.
    struct Case {
        QString data_dir;
        QString file;
        const char* said;
    } cases[] = {
        {folder.dir.path() + "/missing", folder.path("r.pdf"), "No data folder at"},
        {folder.dir.path(), folder.path("r.docx"), "written as .pdf or .html"},
        {folder.dir.path(), folder.path("no/such/folder/r.pdf"), "cannot be written"},
    };
    for (const Case& c : cases) {
        QString said;
        QTextStream stream(&said);
        EXPECT_EQ(report::write_report_command(c.data_dir, c.file, ReportPeriod::days30, stream),
                  1);
        stream.flush();
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        EXPECT_FALSE(QFile::exists(c.file));
    }
    // A history of a newer program is refused, not misread.
    {
        // The inner block closes the database handle before the report opens the file. The raised
        // user_version must then be refused with a "newer version" message and status 1.
        SqliteDb db(folder.dir.filePath("link_history.sqlite"));
        db.exec("PRAGMA user_version=99");
    }
    EXPECT_EQ(folder.report("new.pdf", &err), 1);
    EXPECT_TRUE(err.contains("newer version")) << err.toStdString();
}

TEST(Report, PaperFollowsTheLocale) {
    // A United States locale gets Letter paper, and Germany gets A4.
    EXPECT_EQ(report::page_size_for(QLocale(QLocale::English, QLocale::UnitedStates)),
              QPageSize::Letter);
    EXPECT_EQ(report::page_size_for(QLocale(QLocale::German, QLocale::Germany)), QPageSize::A4);
}

}  // namespace
