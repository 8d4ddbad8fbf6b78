/*
 * Shows the backlink site queue as a tree with a details pane, and carries out the editing actions
 * on it: add, edit, delete, duplicate, mark verified, skip, load starter directories and open in
 * browser. Sites are shared records in m_ctx.state.sites, guarded by records_mutex; each method
 * reads or edits them under that lock and releases it before touching widgets. An edit then runs a
 * fixed sequence: persist_sites, refresh_site_tree for the affected row, update_site_details, and
 * a config save. The constructor builds the helper objects for processing, scheduling, files and
 * brand operations, all sharing the same context and this tab.
 */
#include "app/backlinks/backlinks_tab.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <mutex>

#include "app/backlinks/brand_operations.h"
#include "app/backlinks/check_schedule_row.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_dialog.h"
#include "app/backlinks/site_files.h"
#include "app/backlinks/site_processing.h"
#include "app/shell/browser_opener.h"
#include "app/shell/messages.h"
#include "core/directories_seed.h"
#include "core/storage.h"

namespace quorvik {

namespace {

// Site fields that fall back to a brand value, with that brand key.
const std::pair<std::string BacklinkSite::*, const char*> BRAND_FALLBACKS[] = {
    {&BacklinkSite::anchor_text, "default_anchor_text"},
    {&BacklinkSite::target_url, "default_target_url"},
    {&BacklinkSite::extra_link_1_label, "extra_link_1_label"},
    {&BacklinkSite::extra_link_1_anchor, "extra_link_1_anchor"},
    {&BacklinkSite::extra_link_1_url, "extra_link_1_url"},
    {&BacklinkSite::extra_link_2_label, "extra_link_2_label"},
    {&BacklinkSite::extra_link_2_anchor, "extra_link_2_anchor"},
    {&BacklinkSite::extra_link_2_url, "extra_link_2_url"},
};

QString without_trailing_slashes(QString url) {
    while (url.endsWith('/')) url.chop(1);
    return url;
}

}  // namespace

BacklinksTab::BacklinksTab(TabContext ctx, SeoValues& seo, QWidget* page)
    : QObject(page), m_ctx(std::move(ctx)) {
    // Resumes from the saved progress object; when the key or the whole object is missing, the
    // default is 0.
    m_current_progress_index =
        position_value(m_ctx.state.app_config.value("progress", Json::object())
                           .value("current_progress_index", Json(0)));
    m_processing = new SiteProcessing(m_ctx, *this, this);
    // m_schedule takes *m_processing, so the processing helper has to be built first.
    m_schedule = new CheckScheduleRow(m_ctx, *m_processing, this);
    m_files = new SiteFiles(m_ctx, *this, this);
    m_brand = new BrandOperations(m_ctx, *this, this, seo);
    _build_profile_tab(page);
}

// ------------------------------------------------------------ list and details

std::optional<int> BacklinksTab::_selected_site_index() const {
    // With several rows selected, the lowest row wins; nullopt means nothing is selected.
    std::optional<int> first;
    for (QTreeWidgetItem* item : m_site_tree->selectedItems()) {
        const int row = m_site_tree->indexOfTopLevelItem(item);
        if (row >= 0 && (!first || row < *first)) first = row;
    }
    return first;
}

// Returns the first site that is Queued, Needs Follow-Up or Failed, and 0 when none is, so "Next"
// reads 1 even with nothing pending.
int BacklinksTab::_find_next_progress_index() const {
    std::lock_guard lock(m_ctx.state.records_mutex);
    for (size_t i = 0; i < m_ctx.state.sites.size(); ++i) {
        const std::string& s = m_ctx.state.sites[i]->status;
        if (s == "Queued" || s == "Needs Follow-Up" || s == "Failed") return int(i);
    }
    return 0;
}

void BacklinksTab::refresh_site_tree(std::optional<int> changed) {
    // Rows are rewritten where they stand and only the surplus at the end is
    // added or removed; the table is never reset. Rows keep their positions,
    // so the same positions stay selected, and assistive technology keeps
    // reading rows that exist.
    QList<QStringList> texts;
    int count = 0, first = 0;
    int queued = 0, verified = 0, follow_up = 0;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        count = int(m_ctx.state.sites.size());
        // Only a single row is rewritten when the changed index is in range and the tree already
        // has one row per site. For example, changed=3 with 10 sites and 10 rows gives
        // first=last=3. After a delete the counts differ, so every row is rewritten. The counters
        // below still scan every site.
        const bool one_row = changed && *changed >= 0 && *changed < count &&
                             count == m_site_tree->topLevelItemCount();
        first = one_row ? *changed : 0;
        const int last = one_row ? *changed : count - 1;
        texts.reserve(std::max(0, last - first + 1));
        for (int i = 0; i < count; ++i) {
            const BacklinkSite& s = *m_ctx.state.sites[size_t(i)];
            if (i >= first && i <= last) {
                texts.append({qs(s.name), qs(s.status), qs(s.platform_type), qs(s.display_url())});
            }
            queued += s.status == "Queued";
            verified += s.backlink_verified;
            follow_up += s.status == "Needs Follow-Up";
        }
    }
    // Signals stay off while texts change, so item-change and selection handlers do not run for
    // each cell.
    const QSignalBlocker block(m_site_tree);
    if (m_site_tree->topLevelItemCount() > count) {
        // Rows that go leave quietly: a focus or selection notice about a
        // row would reach a screen reader only after the row is gone.
        const QSignalBlocker quiet(m_site_tree->selectionModel());
        while (m_site_tree->topLevelItemCount() > count) {
            delete m_site_tree->takeTopLevelItem(m_site_tree->topLevelItemCount() - 1);
        }
        m_site_tree->viewport()->update();
    }
    QList<QTreeWidgetItem*> added;
    for (int k = 0; k < texts.size(); ++k) {
        const int row = first + k;
        const QStringList& row_texts = texts[k];
        // A missing item means the row lies past the current end; new items are collected and
        // appended in one call after the loop, in row order.
        QTreeWidgetItem* item = m_site_tree->topLevelItem(row);
        if (!item) {
            item = new QTreeWidgetItem(row_texts);
            added.append(item);
        }
        // Only what changed, so that a large queue redraws little.
        for (int c = 0; c < row_texts.size(); ++c) {
            if (item->text(c) != row_texts[c]) item->setText(c, row_texts[c]);
        }
        // Column 3's tooltip carries the full display URL.
        if (item->toolTip(3) != row_texts[3]) item->setToolTip(3, row_texts[3]);
        const QString position = QString::number(row);
        // Each row stores its own position as a string under UserRole.
        if (item->data(0, Qt::UserRole).toString() != position) {
            item->setData(0, Qt::UserRole, position);
        }
    }
    m_site_tree->addTopLevelItems(added);
    // Health marks cover only the rewritten range; an empty list passes first=0 and last=-1.
    _mark_health(first, first + int(texts.size()) - 1);
    m_current_progress_index = _find_next_progress_index();
    const int total = m_site_tree->topLevelItemCount();
    m_stats_label->setText(
        QString("Total: %1 | Queued: %2 | Verified: %3 | Follow-Up: %4 | Next: %5")
            .arg(total)
            .arg(queued)
            .arg(verified)
            .arg(follow_up)
            .arg(total ? m_current_progress_index + 1 : 0));
    emit sites_changed();
}

void BacklinksTab::select_site(int position) {
    _select_row(position);
    m_ctx.state.selected_site_index = position;
}

void BacklinksTab::_select_row(int position) {
    // An out-of-range position does nothing. Signals are blocked so selecting the row does not
    // re-enter the selection handlers. Unlike select_site, this leaves selected_site_index
    // untouched.
    QTreeWidgetItem* item = m_site_tree->topLevelItem(position);
    if (!item) return;
    const QSignalBlocker block(m_site_tree);
    m_site_tree->clearSelection();
    m_site_tree->setCurrentItem(item);
    item->setSelected(true);
    m_site_tree->setFocus();
    m_site_tree->scrollToItem(item);
}

void BacklinksTab::_restore_selection() {
    const int count = m_site_tree->topLevelItemCount();
    // An empty list clears the selection and leaves selected_site_index as it was.
    if (count == 0) {
        const QSignalBlocker block(m_site_tree);
        m_site_tree->clearSelection();
        emit sites_changed();
        return;
    }
    // A stale index is pulled into range: a stored 12 with 5 rows becomes 4.
    m_ctx.state.selected_site_index = std::clamp(m_ctx.state.selected_site_index, 0, count - 1);
    _select_row(m_ctx.state.selected_site_index);
    m_current_progress_index = _find_next_progress_index();
    emit sites_changed();
}

void BacklinksTab::update_site_details() {
    m_site_details->clear();
    const std::optional<int> index = _selected_site_index();
    std::optional<BacklinkSite> selected;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        // The record is copied under the lock so the text below is built unlocked; an index past
        // the end shows the placeholder.
        if (index && *index < int(m_ctx.state.sites.size())) selected = *m_ctx.state.sites[*index];
    }
    if (!selected) {
        m_site_details->setPlainText(DETAILS_PLACEHOLDER);
        return;
    }
    const BacklinkSite& s = *selected;
    // Every details refresh also records the selection, and ends with a config save.
    m_ctx.state.selected_site_index = *index;

    auto brand = [this](const char* key) {
        // A site field that is empty falls back to the trimmed brand value of the matching profile
        // key.
        return m_ctx.state.profile_vars.value(key)->get().trimmed();
    };
    auto or_brand = [&](const std::string& own, const char* key) {
        return own.empty() ? brand(key) : qs(own);
    };
    QStringList lines = {
        "Name: " + qs(s.name),
        "Status: " + qs(s.status),
        "Type: " + qs(s.platform_type),
        "Signup URL: " + qs(s.signup_url),
        "Profile URL: " + qs(s.profile_url),
        "Target URL: " + or_brand(s.target_url, "default_target_url"),
        "Anchor Text: " + or_brand(s.anchor_text, "default_anchor_text"),
        "Extra Link 1: " + QStringList{or_brand(s.extra_link_1_label, "extra_link_1_label"),
                                       or_brand(s.extra_link_1_anchor, "extra_link_1_anchor"),
                                       or_brand(s.extra_link_1_url, "extra_link_1_url")}
                               .join(" | "),
        "Extra Link 2: " + QStringList{or_brand(s.extra_link_2_label, "extra_link_2_label"),
                                       or_brand(s.extra_link_2_anchor, "extra_link_2_anchor"),
                                       or_brand(s.extra_link_2_url, "extra_link_2_url")}
                               .join(" | "),
        "Backlink URL: " + qs(s.backlink_url),
        QString("Verified: ") + (s.backlink_verified ? "Yes" : "No"),
        "Tags: " + qs(s.tags),
        "Last Processed: " + qs(s.last_processed),
        "Last Result: " + qs(s.last_result),
    };
    QStringList health;
    // The site's target URLs, resolved against a snapshot of the profile, feed the history's
    // health lines.
    for (const std::string& url : s.all_target_urls(m_ctx.state._profile_snapshot()))
        health.append(qs(url));
    lines += m_processing->history->detail_lines(s, health);
    lines += QStringList{"", "Notes:", qs(s.notes)};
    m_site_details->setPlainText(lines.join("\n"));
    emit site_selected(*index);
    m_ctx.save_config();
    emit site_details_shown();
}

void BacklinksTab::_append_profile_log(const QString& message) {
    QTextCursor cursor = m_profile_log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString("[%1] %2\n").arg(m_ctx.now().toString("HH:mm:ss"), message));
    m_profile_log->verticalScrollBar()->setValue(m_profile_log->verticalScrollBar()->maximum());
}

bool BacklinksTab::persist_sites(bool show_message) {
    // A quiet save is only requested, so it always reports true; an explicit save runs now and
    // returns false on failure without a popup here.
    if (!show_message) {
        m_ctx.request_save(SITES_MIRROR);
        return true;
    }
    // The user asked for this save, so its result is shown.
    if (!m_ctx.save_now(SITES_MIRROR)) return false;
    m_ctx.messages._silent_popup("Sites Saved", "Backlink site data saved.");
    return true;
}

void BacklinksTab::set_verifying(bool running) {
    if (QPushButton* b = m_buttons.value("Verify Selected")) {
        b->setEnabled(!running);
        b->setText(running ? "Verifying..." : "Verify Selected");
    }
}

void BacklinksTab::show_verify_progress(int done, int total) {
    // A total of zero or less hides the progress row.
    m_verify_row->setVisible(total > 0);
    if (total <= 0) return;
    m_verify_bar->setRange(0, total);
    m_verify_bar->setValue(done);
    m_verify_label->setText(QString("Verifying %1 of %2").arg(done).arg(total));
}

// ------------------------------------------------------------ site editing

std::optional<int> BacklinksTab::_require_selected_site() {
    const std::optional<int> index = _selected_site_index();
    // Also refuses a selected row that points past the end of the site list.
    if (!index || *index >= int(m_ctx.state.sites.size())) {
        m_ctx.messages._silent_popup("Select Site", "Select a site first.", "info");
        return std::nullopt;
    }
    return index;
}

void BacklinksTab::_fill_from_brand(BacklinkSite& site) const {
    // Only empty fields take the brand value; a site's own values are kept.
    for (const auto& [member, key] : BRAND_FALLBACKS) {
        if ((site.*member).empty())
            site.*member = ss(m_ctx.state.profile_vars.value(key)->get().trimmed());
    }
}

void BacklinksTab::_finish_site_change(int row) {
    // Persist first, then redraw the row, the details and the config. After a delete, the row
    // count no longer matches, so the refresh rewrites every row.
    persist_sites(false);
    refresh_site_tree(row);
    update_site_details();
    m_ctx.save_config();
}

void BacklinksTab::open_new_site_dialog() {
    _open_site_dialog(std::nullopt);
}

void BacklinksTab::open_site_dialog() {
    if (const auto index = _require_selected_site()) _open_site_dialog(index);
}

void BacklinksTab::_open_site_dialog(std::optional<int> position) {
    // The window is blocked only once the dialog shows, 50 ms from now.
    if (m_site_dialog) return;
    // A new site starts from brand values; an existing one is copied under the lock, so the dialog
    // edits a copy until saved.
    BacklinkSite site;
    if (position) {
        std::lock_guard lock(m_ctx.state.records_mutex);
        if (*position < 0 || *position >= int(m_ctx.state.sites.size())) return;
        site = *m_ctx.state.sites[*position];
    } else {
        _fill_from_brand(site);
    }
    auto refuse = [this](const QString& title, const QString& message) {
        m_ctx.messages._silent_popup(title, message);
    };
    auto save = [this, position](const BacklinkSite& record) {
        int row = 0;
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            // If the edited position is no longer in range, the record is appended as a new site.
            if (position && *position < int(m_ctx.state.sites.size())) {
                // In place, so a worker holding this record keeps a live one.
                *m_ctx.state.sites[*position] = record;
                row = *position;
            } else {
                m_ctx.state.sites.push_back(std::make_shared<BacklinkSite>(record));
                row = int(m_ctx.state.sites.size()) - 1;
            }
        }
        persist_sites(false);
        refresh_site_tree(row);
        _select_row(row);
        update_site_details();
        m_ctx.save_config();
    };
    m_site_dialog = new SiteDialog(m_ctx.messages.window(), site, !position, refuse, save);
    // Clearing the pointer when the dialog closes lets the next open through the guard above.
    connect(m_site_dialog, &QDialog::finished, this, [this] { m_site_dialog = nullptr; });
    m_ctx.messages._show_dialog(m_site_dialog);
}

void BacklinksTab::delete_selected_site() {
    const auto index = _require_selected_site();
    if (!index) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        // Erasing shifts every later site up by one row.
        m_ctx.state.sites.erase(m_ctx.state.sites.begin() + *index);
    }
    _finish_site_change(*index);
}

void BacklinksTab::duplicate_selected_site() {
    const auto index = _require_selected_site();
    if (!index) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        // The copy keeps URLs, links, tags and notes, but restarts as Queued and unverified, with
        // no processing result.
        auto copy = std::make_shared<BacklinkSite>(*m_ctx.state.sites[*index]);
        copy->name += " Copy";
        copy->status = "Queued";
        copy->backlink_verified = false;
        copy->last_processed.clear();
        copy->last_result.clear();
        m_ctx.state.sites.push_back(copy);
    }
    persist_sites(false);
    // A full refresh, since the copy lands as a new last row.
    refresh_site_tree();
    m_ctx.save_config();
}

void BacklinksTab::load_top_directories() {
    int added = 0;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        QSet<QString> known;
        // Known keys come from existing signup URLs. Each added entry's key is added as it goes,
        // so duplicates within the starter list are skipped too.
        for (const auto& s : m_ctx.state.sites) {
            if (!s->signup_url.empty()) known.insert(without_trailing_slashes(qs(s->signup_url)));
        }
        for (const Json& entry : TOP_CRYPTO_FINTECH_DIRECTORIES) {
            BacklinkSite site = BacklinkSite::from_dict(entry);
            const QString key = without_trailing_slashes(qs(site.signup_url));
            if (known.contains(key)) continue;
            _fill_from_brand(site);
            m_ctx.state.sites.push_back(std::make_shared<BacklinkSite>(site));
            known.insert(key);
            ++added;
        }
    }
    persist_sites(false);
    refresh_site_tree();
    // Re-selects a row, clamped to the grown list, before the details are redrawn.
    _restore_selection();
    update_site_details();
    m_ctx.save_config();
    // The count covers only newly added entries, so it is 0 when all were already present.
    m_ctx.messages._silent_popup("Directories Loaded",
                                 QString("Added %1 starter directories.").arg(added));
}

void BacklinksTab::mark_selected_verified() {
    const auto index = _require_selected_site();
    if (!index) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        BacklinkSite& s = *m_ctx.state.sites[*index];
        s.backlink_verified = true;
        s.status = "Verified";
        s.last_result = "Marked as verified manually.";
    }
    _finish_site_change(*index);
}

void BacklinksTab::skip_selected_site() {
    const auto index = _require_selected_site();
    if (!index) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        BacklinkSite& s = *m_ctx.state.sites[*index];
        s.status = "Skipped";
        s.last_result = "Skipped manually.";
    }
    _finish_site_change(*index);
}

void BacklinksTab::open_selected_site_in_browser() {
    const auto index = _require_selected_site();
    if (!index) return;
    QString url;
    QString name;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        const BacklinkSite& s = *m_ctx.state.sites[*index];
        // The signup URL is preferred, with the profile URL as the fallback.
        url = qs(s.signup_url.empty() ? s.profile_url : s.signup_url).trimmed();
        name = qs(s.name);
    }
    if (url.isEmpty()) {
        m_ctx.messages._silent_popup("Missing URL", "Selected site has no URL to open.");
        return;
    }
    // If the browser cannot be opened, the site's status stays as it was.
    if (!open_url_in_browser(m_ctx.messages, m_ctx.state.browser_choice->get(), url,
                             m_ctx.options.open_default_url))
        return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        BacklinkSite& s = *m_ctx.state.sites[*index];
        s.status = "In Progress";
        s.last_processed = ss(m_ctx.now().toString("yyyy-MM-dd HH:mm:ss"));
        s.last_result = "Opened in browser for manual profile/backlink creation";
    }
    persist_sites(false);
    refresh_site_tree(*index);
    update_site_details();
    _append_profile_log("Opened site in browser: " + name);
}

}  // namespace quorvik
