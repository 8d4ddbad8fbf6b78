// The tab's parts that read the history as a whole: the Link Overview and
// the queue's health marks.
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <climits>
#include <map>
#include <mutex>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/link_overview_dialog.h"
#include "app/backlinks/site_processing.h"
#include "app/shell/messages.h"
#include "charts/health_palette.h"
#include "core/storage.h"

namespace quorvik {

namespace {

// A small round mark per health part; unchecked sites get an empty one, so
// that every name starts at the same place.
QIcon health_mark(std::optional<HealthPart> part) {
    // A static cache keyed by the part's int value, or -1 for an unchecked site, so each kind of
    // mark is painted once and reused on every row. It is not locked.
    static std::map<int, QIcon> cache;
    const int key = part ? int(*part) : -1;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    if (part) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(charts::part_colour(*part).fill);
        // A 10-pixel disc inset by 1 pixel in the 12-pixel transparent pixmap; with no part, the
        // pixmap stays fully transparent.
        p.drawEllipse(QRectF(1, 1, 10, 10));
    }
    return cache[key] = QIcon(pixmap);
}

}  // namespace

Json BacklinksTab::_target_brand() const {
    // Only the brand URLs a site falls back to; the fields may not all exist yet.
    Json brand = Json::object();
    for (const char* key : {"default_target_url", "extra_link_1_url", "extra_link_2_url"})
        if (BoundText* value = m_ctx.state.profile_vars.value(key))
            brand[key] = ss(value->get().trimmed());
    return brand;
}

// Copies the sites while holding records_mutex, then builds the history list after the lock is
// released. The range is clamped: first=0 and last=INT_MAX with 5 sites copies indices 0 to 4, and
// an empty list copies nothing.
QList<HistorySite> BacklinksTab::_history_sites(int first, int last) const {
    const Json brand = _target_brand();
    std::vector<BacklinkSite> sites;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        last = std::min(last, int(m_ctx.state.sites.size()) - 1);
        for (int i = std::max(0, first); i <= last; ++i)
            sites.push_back(*m_ctx.state.sites[size_t(i)]);
    }
    return history_sites(sites, brand);
}

// Rows are matched to results as first + k, so callers pass a first of 0 or more. It returns
// without doing anything when there is no history or when the range is empty.
void BacklinksTab::_mark_health(int first, int last) {
    if (!m_processing || !m_processing->history || last < first) return;
    const QList<HistorySite> sites = _history_sites(first, last);
    const std::vector<SiteHealth> health = m_processing->history->latest_health(sites);
    for (int k = 0; k < int(health.size()); ++k) {
        QTreeWidgetItem* item = m_site_tree->topLevelItem(first + k);
        if (!item) continue;
        const SiteHealth& h = health[size_t(k)];
        const std::optional<HealthPart> part =
            h.checked ? std::optional(health_part(h.health)) : std::nullopt;
        // -1 marks an unchecked site, the same key that health_mark uses.
        const int mark = part ? int(*part) : -1;
        // The row is skipped when its stored mark and the end of its tooltip already match. A new
        // row has no stored mark, so it is always painted.
        if (item->data(0, Qt::UserRole + 1).isValid() &&
            item->data(0, Qt::UserRole + 1).toInt() == mark && item->toolTip(0).endsWith(h.summary))
            continue;
        item->setData(0, Qt::UserRole + 1, mark);
        item->setIcon(0, health_mark(part));
        QString text;
        if (h.checked) {
            // An unchecked site gets an empty tooltip. A checked one shows its part name, or its
            // raw status when its health is none; a summary "Y" becomes "code: Y" unless it is
            // empty or equal to the code.
            const QString code = h.health == Health::none ? h.status : health_part_name(*part);
            text = h.summary.isEmpty() || h.summary == code ? code : code + ": " + h.summary;
        }
        item->setToolTip(0, text);
        item->setData(0, Qt::AccessibleDescriptionRole, text);
    }
}

LinkOverviewDialog* BacklinksTab::overview() const {
    return m_overview;
}

// Only one overview exists at a time. The QPointer becomes null when the dialog is destroyed, so
// the next call builds a new one.
void BacklinksTab::open_overview() {
    if (m_overview) {
        m_overview->raise();
        m_overview->activateWindow();
        return;
    }
    LinkOverviewDialog::Source source;
    // The sites and brand are functions that are read again each time the dialog calls them.
    // INT_MAX, clamped, covers every row.
    source.sites = [this] { return _history_sites(0, INT_MAX); };
    source.brand = [this] { return m_ctx.state._profile_snapshot(); };
    // This reads m_processing->history here and does not check it the way _mark_health does.
    source.history_path = m_processing->history->path();
    source.flush = [this] { m_processing->history->flush(); };
    source.clock = m_ctx.clock;
    source.dialogs = &m_ctx.messages.dialogs();
    source.export_dir = m_ctx.storage.paths().SITE_EXPORTS_DIR;
    m_overview = new LinkOverviewDialog(m_site_tree->window(), std::move(source));
    connect(m_overview, &LinkOverviewDialog::site_chosen, this, [this](int position) {
        select_site(position);
        update_site_details();
        m_site_tree->window()->raise();
        m_site_tree->window()->activateWindow();
    });
    // Each end of a Verify All pass refreshes the open overview; the connection ends with the
    // dialog.
    connect(m_processing, &SiteProcessing::verify_all_ended, m_overview,
            &LinkOverviewDialog::refresh);
    m_overview->show();
}

}  // namespace quorvik
