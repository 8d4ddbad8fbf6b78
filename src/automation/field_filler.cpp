#include "automation/field_filler.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <map>
#include <set>

#include "core/models.h"

namespace quorvik::fields {

namespace {

// Describes every input and text area of the page in one call, and which of
// them each selector matches. Each field is tagged with a number, so that a
// fill reaches the same element even if the page has changed meanwhile.
const char* const kCollectScript = R"JS((rowSelectors, linkSelectors) => {
  const all = [];
  const visit = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.localName === 'input' || n.localName === 'textarea') all.push(n);
      if (n.shadowRoot) visit(n.shadowRoot);
    }
  };
  visit(document);
  const state = window.__quorvikFields || (window.__quorvikFields = { next: 1 });
  const noTyping = ['hidden', 'checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image',
                    'range', 'color', 'date', 'time', 'datetime-local', 'month', 'week'];
  const root = document.documentElement;
  const body = document.body || root;
  const pageW = Math.max(root.scrollWidth, body.scrollWidth, innerWidth);
  const pageH = Math.max(root.scrollHeight, body.scrollHeight, innerHeight);
  const parentOf = (a) => a.parentElement || (a.getRootNode() && a.getRootNode().host) || null;
  const clipRect = (s) => {
    const m = /^rect\(([^)]*)\)/.exec(s.clip || '');
    if (!m || (s.position !== 'absolute' && s.position !== 'fixed')) return null;
    const v = m[1].split(/[ ,]+/).map(parseFloat);
    return v.length === 4 && v.every((x) => !isNaN(x)) ? v : null;
  };
  // Why a person would not see the field, or '' when it can be seen.
  const unseen = (el) => {
    if (typeof el.checkVisibility === 'function' &&
        !el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return 'hidden';
    const r = el.getBoundingClientRect();
    if (!(r.width > 1 && r.height > 1)) return 'hidden';
    if (getComputedStyle(el).visibility !== 'visible') return 'hidden';
    const left = r.left + scrollX, top = r.top + scrollY;
    if (left + r.width <= 0 || top + r.height <= 0 || left >= pageW || top >= pageH)
      return 'off the page';
    let box = { l: r.left, t: r.top, r: r.right, b: r.bottom };
    for (let a = el; a && a.nodeType === 1; a = parentOf(a)) {
      const s = getComputedStyle(a);
      if (parseFloat(s.opacity) === 0) return 'hidden';
      if (a.getAttribute('aria-hidden') === 'true') return 'hidden';
      if (/inset\(\s*50%/.test(s.clipPath || '')) return 'clipped';
      const c = clipRect(s);
      if (c && (c[2] - c[0] <= 1 || c[1] - c[3] <= 1)) return 'clipped';
      if (a !== el && (/hidden|clip/.test(s.overflowX) || /hidden|clip/.test(s.overflowY))) {
        const ar = a.getBoundingClientRect();
        if (/hidden|clip/.test(s.overflowX)) { box.l = Math.max(box.l, ar.left); box.r = Math.min(box.r, ar.right); }
        if (/hidden|clip/.test(s.overflowY)) { box.t = Math.max(box.t, ar.top); box.b = Math.min(box.b, ar.bottom); }
        if (box.r - box.l <= 1 || box.b - box.t <= 1) return 'clipped';
      }
    }
    return '';
  };
  const text = (t) => String(t || '').replace(/\s+/g, ' ').trim().slice(0, 120);
  const labelOf = (el) => {
    let t = '';
    if (el.labels && el.labels.length) {
      const l = el.labels[0].cloneNode(true);
      l.querySelectorAll('input, select, textarea, option').forEach((n) => n.remove());
      t = l.textContent;
    }
    if (!text(t)) t = el.getAttribute('aria-label') || '';
    if (!text(t) && el.getAttribute('aria-labelledby')) {
      t = el.getAttribute('aria-labelledby').split(/\s+/)
            .map((id) => { const n = document.getElementById(id); return n ? n.textContent : ''; })
            .join(' ');
    }
    return text(t);
  };
  const keyOf = (el) => {
    if (!el.__quorvikKey) el.__quorvikKey = state.next++;
    if (el.getAttribute('data-quorvik-field') !== String(el.__quorvikKey))
      el.setAttribute('data-quorvik-field', String(el.__quorvikKey));
    return el.__quorvikKey;
  };
  const fields = all.map((el) => {
    const type = el.localName === 'input' ? String(el.type || 'text').toLowerCase() : '';
    return {
      key: keyOf(el), tag: el.localName, type,
      name: el.getAttribute('name') || '', id: el.id || '',
      autocomplete: el.getAttribute('autocomplete') || '',
      label: labelOf(el), placeholder: el.getAttribute('placeholder') || '',
      typeable: !noTyping.includes(type),
      unseen: unseen(el),
      disabled: el.matches(':disabled') || !!el.closest('[aria-disabled="true" i]'),
      readonly: el.readOnly === true,
    };
  });
  const matching = (selectors) => selectors.map((s) => {
    try { return all.filter((el) => el.matches(s)).map((el) => el.__quorvikKey); }
    catch (e) { return null; }
  });
  return JSON.stringify({ fields, rows: matching(rowSelectors), links: matching(linkSelectors) });
})JS";

struct Field {
    int key = 0;
    int position = 0;  // document order
    FieldFacts facts;
    bool typeable = false;
    QString unseen;
    bool disabled = false;
    bool readonly = false;

    bool usable() const { return typeable && unseen.isEmpty() && !disabled && !readonly; }
    QString display() const {
        for (const QString& s : {facts.label, facts.placeholder, facts.name, facts.id}) {
            if (!s.isEmpty()) return s;
        }
        return facts.tag;
    }
    QString selector() const { return QString("[data-quorvik-field=\"%1\"]").arg(key); }
};

struct Snapshot {
    std::vector<Field> fields;
    std::map<int, size_t> by_key;
    std::vector<std::vector<int>> rows;
    std::vector<std::vector<int>> links;

    const Field* field(int key) const {
        auto it = by_key.find(key);
        return it == by_key.end() ? nullptr : &fields[it->second];
    }
};

QString js_value(const Json& j) {
    return QString::fromStdString(j.dump(-1, ' ', true));
}

std::vector<std::vector<int>> key_lists(const Json& lists) {
    std::vector<std::vector<int>> out;
    for (const Json& list : lists) {
        std::vector<int> keys;
        if (list.is_array()) {
            for (const Json& k : list) keys.push_back(k.get<int>());
        }
        out.push_back(std::move(keys));
    }
    return out;
}

Snapshot collect(browser::Page& page, const std::vector<FieldRow>& rows,
                 const std::vector<LinkPass>& passes) {
    Json row_selectors = Json::array(), link_selectors = Json::array();
    for (const FieldRow& r : rows) row_selectors.push_back(r.selector.toStdString());
    for (const LinkPass& p : passes) link_selectors.push_back(p.selector.toStdString());
    const Json value = page.evaluate(QString("(%1)(%2, %3)")
                                         .arg(QString::fromUtf8(kCollectScript),
                                              js_value(row_selectors), js_value(link_selectors)));
    const Json parsed =
        value.is_string() ? Json::parse(value.get<std::string>(), nullptr, false) : Json();
    if (!parsed.is_object()) throw browser::BrowserError("The page returned no list of fields.");
    Snapshot s;
    for (const Json& f : parsed.value("fields", Json::array())) {
        Field field;
        field.key = f.value("key", 0);
        field.position = int(s.fields.size());
        field.facts.tag = qs(f.value("tag", std::string()));
        field.facts.type = qs(f.value("type", std::string()));
        field.facts.name = qs(f.value("name", std::string()));
        field.facts.id = qs(f.value("id", std::string()));
        field.facts.autocomplete = qs(f.value("autocomplete", std::string()));
        field.facts.label = qs(f.value("label", std::string()));
        field.facts.placeholder = qs(f.value("placeholder", std::string()));
        field.typeable = f.value("typeable", false);
        field.unseen = qs(f.value("unseen", std::string()));
        field.disabled = f.value("disabled", false);
        field.readonly = f.value("readonly", false);
        s.by_key[field.key] = s.fields.size();
        s.fields.push_back(std::move(field));
    }
    s.rows = key_lists(parsed.value("rows", Json::array()));
    s.links = key_lists(parsed.value("links", Json::array()));
    s.rows.resize(rows.size());
    s.links.resize(passes.size());
    return s;
}

// A password is typed only where the page masks it: a text field whose name
// mentions a password ("New Application Password Name") shows it to anyone.
bool is_password_box(const Field& f) {
    return f.facts.tag == "input" && f.facts.type == "password";
}

// Whether a field read as `field` may take a value of `row`. A field that
// says nothing about itself may take anything its selector matched.
bool fits(Purpose row, Purpose field) {
    if (field == Purpose::Unknown || field == row) return true;
    return row == Purpose::Unknown && field == Purpose::Text;
}

class Filler {
  public:
    Filler(browser::Page& page, const std::vector<FieldRow>& rows,
           const std::vector<LinkPass>& passes, const FillOptions& options,
           const std::function<void(const QString&)>& log)
        : m_page(page), m_rows(rows), m_passes(passes), m_options(options), m_log(log) {}

    int run() {
        const QDeadlineTimer window(std::max(0, m_options.window_ms), Qt::PreciseTimer);
        const int settle_ms = m_options.missing_wait_ms;
        QDeadlineTimer missing_until =
            settle_ms < 0 ? window : QDeadlineTimer(settle_ms, Qt::PreciseTimer);
        size_t field_count = 0;
        bool first = true;
        std::vector<bool> done(m_rows.size(), false);
        for (;;) {
            const Snapshot s = collect_or_empty();
            // A page still adding fields may be about to add a missing one.
            if (settle_ms >= 0 && !first && s.fields.size() != field_count)
                missing_until = QDeadlineTimer(std::max(settle_ms, 500), Qt::PreciseTimer);
            field_count = s.fields.size();
            first = false;
            bool waiting = false, missing = false;
            std::vector<bool> had_candidate(m_rows.size(), false);
            for (size_t i = 0; i < m_rows.size(); ++i) {
                if (done[i] || m_rows[i].value.isEmpty()) continue;
                bool not_ready = false, has = false;
                const Field* chosen = pick(s, i, not_ready, has);
                had_candidate[i] = has;
                if (chosen && fill(*chosen, m_rows[i].value, window)) {
                    done[i] = true;
                    m_owner[chosen->key] = int(i);
                    continue;
                }
                // On a quiet page a field that is there but not ready (a hidden
                // decoy, say) gets the same short wait as a missing one.
                if (not_ready) (settle_ms < 0 ? waiting : missing) = true;
                if (m_options.wait_for_missing && !had_candidate[i]) missing = true;
            }
            for (size_t i = 0; i < m_rows.size(); ++i) {
                if (done[i] || m_rows[i].value.isEmpty() || had_candidate[i]) continue;
                if (const Field* added = declared(s, i);
                    added && fill(*added, m_rows[i].value, window)) {
                    done[i] = true;
                    m_owner[added->key] = int(i);
                }
            }
            confirm(s, done, window);
            if (missing && !missing_until.hasExpired()) waiting = true;
            if (!waiting || window.hasExpired()) break;
            QThread::msleep(100);
        }
        link_passes();
        return m_count;
    }

  private:
    Snapshot collect_or_empty() {
        try {
            return collect(m_page, m_rows, m_passes);
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            return {};  // a navigation under the script; the next pass sees the new page
        }
    }

    void note(const QString& line) {
        if (m_logged.contains(line)) return;
        m_logged.insert(line);
        if (m_log) m_log(line);
    }

    // The first selector match that a person would fill with the row's value.
    const Field* pick(const Snapshot& s, size_t row, bool& not_ready, bool& had_candidate) {
        const FieldRow& r = m_rows[row];
        for (int key : s.rows[row]) {
            const Field* f = s.field(key);
            if (!f || !f->typeable) continue;
            if (auto it = m_owner.find(key); it != m_owner.end() && it->second != int(row))
                continue;
            if (r.purpose == Purpose::Password && !is_password_box(*f)) {
                note(QString("Skipped '%1' for %2 (it is not a password box).")
                         .arg(f->display(), r.phrase));
                continue;
            }
            const PurposeReading reading = read_purpose(f->facts);
            if (!fits(r.purpose, reading.purpose)) {
                note(QString("Skipped '%1' for %2 (%3).")
                         .arg(f->display(), r.phrase, reading.reason));
                continue;
            }
            // A disabled or read-only match ("Usernames cannot be changed")
            // leaves room for a field that declares the value.
            if (!f->disabled && !f->readonly) had_candidate = true;
            if (!f->usable()) {
                not_ready = true;
                continue;
            }
            return f;
        }
        return nullptr;
    }

    // A usable, unclaimed field that declares the row's value itself.
    const Field* declared(const Snapshot& s, size_t row) {
        const FieldRow& r = m_rows[row];
        if (!r.may_add || r.purpose == Purpose::Unknown || r.purpose == Purpose::Other)
            return nullptr;
        for (const Field& f : s.fields) {
            if (!f.usable() || m_owner.count(f.key)) continue;
            const PurposeReading reading = read_purpose(f.facts);
            if (reading.purpose != r.purpose || reading.confirmation) continue;
            if (r.purpose == Purpose::Text && f.facts.tag != "textarea") continue;
            if (r.purpose == Purpose::Password && !is_password_box(f)) continue;
            QString why;
            if (reading.source == Source::Autocomplete || reading.source == Source::Type) {
                why = reading.reason;
            } else if (purpose_of_text(f.facts.label) == r.purpose) {
                why = QString("its label reads \"%1\"").arg(f.facts.label);
            } else {
                continue;  // a name or placeholder alone is too weak a hint
            }
            note(QString("Added '%1' for %2 (%3).").arg(f.display(), r.phrase, why));
            return &f;
        }
        return nullptr;
    }

    // A second password or e-mail field after a filled one takes the same value.
    void confirm(const Snapshot& s, const std::vector<bool>& done, const QDeadlineTimer& window) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const FieldRow& r = m_rows[i];
            if (!done[i] || (r.purpose != Purpose::Password && r.purpose != Purpose::Email))
                continue;
            int first = -1;
            for (const auto& [key, owner] : m_owner) {
                if (owner == int(i)) first = key;
            }
            const Field* filled = s.field(first);
            if (!filled || m_confirmed.count(first)) continue;
            for (const Field& f : s.fields) {
                if (f.position <= filled->position || m_owner.count(f.key)) continue;
                const PurposeReading reading = read_purpose(f.facts);
                const bool same_kind = r.purpose == Purpose::Password
                                           ? f.facts.type == "password"
                                           : reading.purpose == Purpose::Email &&
                                                 (reading.confirmation || f.facts.type == "email");
                if (!same_kind) continue;
                if (!f.usable()) continue;
                if (reading.purpose != r.purpose && reading.purpose != Purpose::Unknown) break;
                note(QString("Added '%1' for %2 (it confirms %2).").arg(f.display(), r.phrase));
                if (fill(f, r.value, window)) {
                    m_owner[f.key] = -1;
                    m_confirmed.insert(first);
                }
                break;
            }
        }
    }

    void link_passes() {
        bool any = false;
        for (const LinkPass& p : m_passes) any = any || !p.values.isEmpty();
        if (!any) return;
        const Snapshot s = collect_or_empty();
        for (size_t j = 0; j < m_passes.size() && j < s.links.size(); ++j) {
            const LinkPass& pass = m_passes[j];
            qsizetype next = 0;
            for (int key : s.links[j]) {
                if (next >= pass.values.size()) break;
                const Field* f = s.field(key);
                if (!f || !f->usable()) continue;
                if (auto it = m_owner.find(key);
                    it != m_owner.end() && it->second >= 0 &&
                    m_rows[size_t(it->second)].purpose != Purpose::Website)
                    continue;
                const PurposeReading reading = read_purpose(f->facts);
                if (!fits(Purpose::Website, reading.purpose) && reading.purpose != Purpose::Text) {
                    note(
                        QString("Skipped '%1' for a link (%2).").arg(f->display(), reading.reason));
                    continue;
                }
                fill(*f, pass.values[next++], QDeadlineTimer(pass.timeout_ms));
            }
        }
    }

    bool fill(const Field& f, const QString& value, const QDeadlineTimer& window) {
        const int timeout = int(std::max<qint64>(500, window.remainingTime()));
        try {
            m_page.fill(f.selector(), value, timeout);
            ++m_count;
            return true;
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            return false;
        }
    }

    browser::Page& m_page;
    const std::vector<FieldRow>& m_rows;
    const std::vector<LinkPass>& m_passes;
    const FillOptions& m_options;
    const std::function<void(const QString&)>& m_log;
    std::map<int, int> m_owner;  // field key -> row, -1 for a confirmation
    std::set<int> m_confirmed;
    QSet<QString> m_logged;
    int m_count = 0;
};

}  // namespace

int fill_fields(browser::Page& page, const FillPlan& plan,
                const std::function<void(const QString&)>& log) {
    return Filler(page, plan.rows, plan.passes, plan.options, log).run();
}

int open_form(browser::Page& page, const QString& url, int navigation_timeout_ms) {
    page.goto_url(url, browser::WaitUntil::Load, navigation_timeout_ms);
    QElapsedTimer since_load;
    since_load.start();
    page.wait_for_idle(kIdleCapMs);
    return int(since_load.elapsed());
}

FillPlan after_waiting(FillPlan plan, int waited_ms) {
    plan.options.window_ms = std::max(0, plan.options.window_ms - waited_ms);
    if (waited_ms < kIdleCapMs)
        plan.options.missing_wait_ms = std::max(0, kQuietLateFieldMs - waited_ms);
    return plan;
}

QString placeholder_email_notice(const QString& email) {
    const QString placeholder = QString::fromUtf8(PLACEHOLDER_EMAIL);
    const QString domain = placeholder.mid(placeholder.indexOf(u'@'));
    const QString e = email.trimmed();
    if (!e.endsWith(domain, Qt::CaseInsensitive)) return {};
    return QString("The brand e-mail is still the placeholder %1; set your own in the brand setup.")
        .arg(e);
}

}  // namespace quorvik::fields
