// The PDF: text drawn as text, tables whose rows never break across a page
// and whose header repeats on each page, and page numbers. Laid out twice,
// first without a painter to count the pages.
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <optional>

#include "charts/health_palette.h"
#include "charts/trend_painter.h"
#include "report/report.h"

namespace quorvik::report {

namespace {

const QColor INK("#202020");
const QColor FAINT("#666666");
const QColor RULE("#d0d0d0");
const QColor HEADER_FILL("#e8e8e8");

// A column's share is its fraction of the page width; the shares of each table here add up to 1,
// for example 0.12+0.17+0.28+0.16+0.27 for the changes.
struct Column {
    double share;
    bool url;  // breaks anywhere, as a URL has no spaces
};

// Moves a vertical cursor down the current page. With a null painter it only measures, but the
// cursor and the page number advance exactly as they do when drawing. That is how the first pass
// counts the pages that the second pass prints as Page n of m_pages.
class Layout {
  public:
    Layout(QPdfWriter& writer, QPainter* painter, int pages)
        : m_writer(writer), m_p(painter), m_pages(pages) {
        // Device pixels per point: at the writer's 144 dpi one point is 2 pixels, so pt(20) is 40.
        m_unit = writer.resolution() / 72.0;
        // Coordinates start at the top left of the printable area inside the margins.
        const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        m_width = page.width();
        // Content must end above this line; the page number is drawn 6 pt below it.
        m_footer = page.height() - pt(20);
        m_base = font(9);
    }

    double pt(double points) const { return points * m_unit; }
    QFont font(double size, bool bold = false) const {
        QFont f("DejaVu Sans");
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }
    QFontMetricsF metrics(const QFont& f) const { return QFontMetricsF(f, &m_writer); }
    double width() const { return m_width; }
    double y() const { return m_y; }
    int page() const { return m_page; }
    QPainter* painter() const { return m_p; }

    // Room for `height` below the cursor, on a new page if need be.
    bool ensure(double height) {
        // Returns true only when it started a new page. At the top of a page (m_y 0) it never
        // breaks, so an item taller than a page is placed anyway instead of pushing out empty
        // pages. Example: with the footer at 1500, the cursor at 1480 and a height of 30, it
        // breaks.
        if (m_y + height <= m_footer || m_y == 0) return false;
        new_page();
        return true;
    }
    void new_page() {
        // The footer goes on the page being left; the writer gets a new page only when painting,
        // while the count pass just bumps m_page.
        _footer();
        if (m_p) m_writer.newPage();
        ++m_page;
        m_y = 0;
    }
    // Stamps the footer on the last page; render calls it once, at the end.
    void finish() { _footer(); }
    void skip(double height) { m_y += height; }

    // Draws one unwrapped line as tall as the font's line height, moved to a new page first if it
    // does not fit.
    void text(const QString& s, const QFont& f, const QColor& colour = INK) {
        const double h = metrics(f).height();
        ensure(h);
        if (m_p) {
            m_p->setFont(f);
            m_p->setPen(colour);
            m_p->drawText(QRectF(0, m_y, m_width, h), Qt::AlignLeft | Qt::AlignVCenter, s);
        }
        m_y += h;
    }
    void heading(const QString& s, double keep_with) {
        // Asks for the heading's own space plus keep_with, so a heading is not left at the foot of
        // a page without what follows it.
        ensure(pt(26) + keep_with);
        m_y += pt(10);
        text(s, font(13, true));
        m_y += pt(4);
    }

    void table(const QStringList& headers, const QList<Column>& columns,
               const QList<QStringList>& rows) {
        const QFont header_font = font(8, true);
        const QFont body = font(8);
        const double pad = pt(3);
        const double header_h = _row_height(headers, columns, header_font);
        bool first = true;
        for (const QStringList& row : rows) {
            // A row is capped at the room below a repeated header, so a fresh page with its header
            // always has space for it.
            const double h = std::min(_row_height(row, columns, body), m_footer - header_h);
            // The header is drawn before the first row and again whenever a row starts a new page.
            // For the first row the short circuit skips ensure(h), and ensure(header_h + h) keeps
            // the header and that row together instead.
            if (first || ensure(h)) {
                if (first) ensure(header_h + h);
                _row(headers, columns, header_font, header_h, HEADER_FILL);
                first = false;
            }
            _row(row, columns, body, h, QColor());
        }
        m_y += pad;
    }

  private:
    static int flags(const Column& c) {
        // URL cells wrap at any character; other cells wrap between words.
        return Qt::AlignLeft | Qt::AlignTop | (c.url ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
    }
    // The column's share of the width, less 3 pt of padding on each side: with a 1000 px width and
    // a share of 0.28, that is 280 − 12 = 268 px.
    double _cell_width(const Column& c) const { return m_width * c.share - 2 * pt(3); }
    double _row_height(const QStringList& cells, const QList<Column>& columns,
                       const QFont& f) const {
        // The height is that of the tallest wrapped cell, at least one line, plus top and bottom
        // padding; the 1e6 height leaves the measuring box unbounded downwards.
        const QFontMetricsF fm = metrics(f);
        double h = fm.height();
        for (qsizetype i = 0; i < cells.size() && i < columns.size(); ++i) {
            const QRectF r = fm.boundingRect(QRectF(0, 0, _cell_width(columns[i]), 1e6),
                                             flags(columns[i]), cells[i]);
            h = std::max(h, r.height());
        }
        return h + 2 * pt(3);
    }
    void _row(const QStringList& cells, const QList<Column>& columns, const QFont& f, double h,
              const QColor& fill) {
        if (m_p) {
            // Only the header passes a valid fill; a default QColor is invalid and leaves body
            // rows unfilled.
            if (fill.isValid()) m_p->fillRect(QRectF(0, m_y, m_width, h), fill);
            m_p->setFont(f);
            m_p->setPen(INK);
            double x = 0;
            for (qsizetype i = 0; i < cells.size() && i < columns.size(); ++i) {
                const QRectF cell(x + pt(3), m_y + pt(3), _cell_width(columns[i]), h - 2 * pt(3));
                m_p->drawText(cell, flags(columns[i]), cells[i]);
                // x advances by the full share, padding included, so body cells line up under
                // their headers.
                x += m_width * columns[i].share;
            }
            // A pen width of 0 is cosmetic: one device pixel wide whatever the resolution.
            m_p->setPen(QPen(RULE, 0));
            m_p->drawLine(QPointF(0, m_y + h), QPointF(m_width, m_y + h));
        }
        m_y += h;
    }
    void _footer() {
        // The count pass draws no footer, so its page total of 0 is never shown.
        if (!m_p) return;
        const QFont f = font(8);
        m_p->setFont(f);
        m_p->setPen(FAINT);
        m_p->drawText(QRectF(0, m_footer + pt(6), m_width, metrics(f).height()), Qt::AlignCenter,
                      QString("Page %1 of %2").arg(m_page).arg(m_pages));
    }

    QPdfWriter& m_writer;
    QPainter* m_p;
    int m_pages;
    double m_unit = 1;
    double m_width = 0;
    double m_footer = 0;
    double m_y = 0;
    int m_page = 1;
    QFont m_base;
};

// Reserves room for the bar and a legend line before drawing. Segment widths are proportional, so
// counts of 3 and 1 on a 1000 px width give 750 and 250. A count is printed only when it fits with
// 4 pt to spare. With no sites the bar is blank, but its space is still skipped and the legend
// shows zeros.
void now_bar(Layout& l, const PartCounts& now) {
    const double h = l.pt(22);
    l.ensure(h + l.pt(16));
    int total = 0;
    for (const int n : now) total += n;
    if (QPainter* p = l.painter(); p && total > 0) {
        const QFont f = l.font(9, true);
        p->setFont(f);
        double x = 0;
        for (const HealthPart part : HEALTH_PARTS) {
            const int n = now[size_t(part)];
            if (n == 0) continue;
            const double w = l.width() * n / total;
            const QRectF r(x, l.y(), w, h);
            const charts::PartColour c = charts::part_colour(part);
            p->fillRect(r, c.fill);
            const QString label = QString::number(n);
            if (l.metrics(f).horizontalAdvance(label) + l.pt(4) <= w) {
                p->setPen(c.text);
                p->drawText(r, Qt::AlignCenter, label);
            }
            x += w;
        }
    }
    l.skip(h + l.pt(4));
    QStringList parts;
    for (const HealthPart part : HEALTH_PARTS)
        parts.append(QString("%1 %2").arg(health_part_name(part)).arg(now[size_t(part)]));
    l.text(parts.join("    "), l.font(9));
}

// Lays out the whole report and returns the number of pages used. Every cursor move must happen in
// both passes, or the counted total would differ from the pages drawn.
int render(QPdfWriter& writer, QPainter* p, const ReportInput& in, int pages) {
    Layout l(writer, p, pages);
    const HistorySummary& s = in.summary;
    // Title block, the logo beside it.
    double logo_w = 0;
    if (!in.logo.isNull()) {
        const double h = l.pt(48);
        // The width follows the image's aspect ratio at 48 pt high, so a 400 by 200 image is 96 pt
        // wide; max guards against a zero height.
        logo_w = h * in.logo.width() / std::max(1, in.logo.height());
        if (p) p->drawImage(QRectF(l.width() - logo_w, 0, logo_w, h), in.logo);
    }
    const QString brand = in.brand_name.isEmpty() ? QString("Your brand") : in.brand_name;
    l.text("Link Report: " + brand, l.font(18, true));
    if (!in.website.isEmpty()) l.text(in.website, l.font(10), FAINT);
    const QLocale c = QLocale::c();
    l.text(QString("%1: %2 to %3")
               .arg(report_period_label(s.period), c.toString(s.first, "d MMM yyyy"),
                    c.toString(s.last, "d MMM yyyy")),
           l.font(10));
    l.text("Made " + in.made.toString("yyyy-MM-dd HH:mm"), l.font(10), FAINT);
    // If the title lines end above the logo's foot, the cursor drops to 52 pt so the next heading
    // clears the logo.
    if (!in.logo.isNull()) l.skip(std::max(0.0, l.pt(52) - l.y()));

    l.heading(QString("Now: %1 sites").arg(in.sites.size()), l.pt(40));
    now_bar(l, s.now);

    const double chart_h = l.pt(230);
    // The heading reserves the chart's full height; that is the only check that gives the chart
    // room on its page.
    l.heading("Over time", chart_h);
    const charts::ChartData data = charts::health_trend(s);
    if (p) {
        const charts::ChartStyle style{Qt::white, INK, RULE, l.font(7), &writer};
        charts::TrendPainter(data, style, QRectF(0, l.y(), l.width(), chart_h)).paint(*p);
    }
    l.skip(chart_h);

    const QList<Column> change_columns = {
        {0.12, false}, {0.17, false}, {0.28, true}, {0.16, false}, {0.27, false}};
    l.heading("Changes in the period", l.pt(30));
    if (s.changes.isEmpty()) {
        l.text("No link was lost or changed in the period.", l.font(9));
    } else {
        QList<QStringList> rows;
        rows.reserve(s.changes.size());
        for (const ChangeRow& change : s.changes) rows.append(change_cells(in, change));
        l.table(CHANGE_HEADERS, change_columns, rows);
    }

    const QList<Column> link_columns = {{0.15, false}, {0.27, true},  {0.16, false}, {0.09, false},
                                        {0.09, false}, {0.12, false}, {0.12, false}};
    l.heading("Checked links", l.pt(30));
    if (in.links.isEmpty()) {
        l.text("No link has been checked yet.", l.font(9));
    } else {
        QList<QStringList> rows;
        rows.reserve(in.links.size());
        for (const LinkRow& link : in.links) rows.append(link_cells(in, link));
        l.table(LINK_HEADERS, link_columns, rows);
    }
    l.finish();
    return l.page();
}

}  // namespace

QString write_pdf(const ReportInput& input, const QString& file) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QString("%1 cannot be written: %2").arg(file, out.errorString());
    {
        QPdfWriter writer(&out);
        writer.setResolution(144);
        writer.setPageSize(QPageSize(page_size_for(QLocale())));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle("Link Report: " + input.brand_name);
        writer.setCreator("Quorvik Link Builder");
        // The count pass is given 0 as the total; its return value is the real total that the
        // drawing pass prints.
        const int pages = render(writer, nullptr, input, 0);
        QPainter painter;
        // If painting cannot start, returning without commit leaves the target file untouched.
        if (!painter.begin(&writer)) return QString("%1 cannot be written").arg(file);
        render(writer, &painter, input, pages);
        painter.end();
    }
    // The writer's block has closed before commit, so nothing more is written to the file once it
    // is committed.
    if (!out.commit()) return QString("%1 cannot be written: %2").arg(file, out.errorString());
    return {};
}

}  // namespace quorvik::report
