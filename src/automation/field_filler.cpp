/*
 * Fills a web form in a browser page from a FillPlan and returns how many values were typed.
 * Filler::run snapshots the page's fields again and again. Each row takes the first selector match
 * that fits its purpose or, failing that, a field that declares that purpose itself; confirmation
 * boxes then get the same value. The passes repeat every 100 ms while fields are missing or not
 * ready, within the plan's window. Afterwards leftover boxes are filled by their read purpose, the
 * link passes run, and every filled box is read back and refilled if it changed. m_owner records
 * which row claimed each field key, so two rows never type into one box, and each log line is
 * emitted once. open_form and after_waiting let a caller load the form and charge the load time
 * against the window.
 */
#include "automation/field_filler.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <map>
#include <optional>
#include <set>

#include "automation/field_page.h"
#include "core/models.h"
#include "core/storage.h"
#include "core/templates.h"

namespace quorvik::fields {

namespace {

// A password is typed only where the page masks it: a text field whose name
// mentions a password ("New Application Password Name") shows it to anyone.
bool is_password_box(const PageField& f) {
    // Only an input whose type is exactly "password" qualifies.
    return f.facts.tag == "input" && f.facts.type == "password";
}

// Whether a field read as `field` may take a value of `row`. A field that
// says nothing about itself may take anything its selector matched.
bool fits(Purpose row, Purpose field) {
    // Row Email with field Unknown gives true, and row Email with field Text gives false. Row
    // Unknown with field Text gives true, and row Unknown with field Email gives false.
    if (field == Purpose::Unknown || field == row) return true;
    return row == Purpose::Unknown && field == Purpose::Text;
}

bool is_text(Purpose p) {
    // Values for these purposes are cut at a whole word to the box's max length in fill().
    return p == Purpose::Text || p == Purpose::ShortText;
}

// What the by-purpose pass says it typed, for the log.
QString phrase_of(Purpose p) {
    switch (p) {
        case Purpose::Company:
            return "the brand name";
        case Purpose::Website:
            return "the website";
        case Purpose::Anchor:
            return "the anchor text";
        case Purpose::Text:
            return "the description";
        case Purpose::ShortText:
            return "the short description";
        case Purpose::Email:
            return "the e-mail";
        case Purpose::FullName:
            return "the founder's name";
        case Purpose::Image:
            return "the logo";
        case Purpose::Keywords:
            return "the keywords";
        case Purpose::Social:
            return "the social profile";
        // Purposes not listed read as "the address". This covers the street, city, region, postal
        // code and country that value_for fills.
        default:
            return "the address";
    }
}

// Pages give back what was typed with CR LF as LF, and URL and e-mail boxes
// without surrounding blanks.
bool same_value(QString typed, QString held) {
    // For example, typed "a\r\nb " and held "a\nb" compare equal after the line endings are
    // unified and the blanks trimmed.
    typed.replace("\r\n", "\n");
    held.replace("\r\n", "\n");
    return typed == held || typed.trimmed() == held.trimmed();
}

class Filler {
  public:
    Filler(browser::Page& page, const FillPlan& plan,
           const std::function<void(const QString&)>& log)
        : m_page(page),
          m_plan(plan),
          m_rows(plan.rows),
          m_passes(plan.passes),
          m_options(plan.options),
          m_log(log) {}

    int run() {
        // A negative window clamps to zero and expires at once, so the loop makes one pass.
        const QDeadlineTimer window(std::max(0, m_options.window_ms), Qt::PreciseTimer);
        const int settle_ms = m_options.missing_wait_ms;
        // A negative missing_wait_ms waits for missing fields as long as the window. Otherwise the
        // settle time sets a shorter deadline.
        QDeadlineTimer missing_until =
            settle_ms < 0 ? window : QDeadlineTimer(settle_ms, Qt::PreciseTimer);
        size_t field_count = 0;
        bool first = true;
        // One flag per row. A row with an empty value is never attempted and stays false.
        std::vector<bool> done(m_rows.size(), false);
        for (;;) {
            const PageSnapshot s = collect_or_empty();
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
                const PageField* chosen = pick(s, i, not_ready, has);
                had_candidate[i] = has;
                if (chosen && fill(*chosen, m_rows[i].value, window, is_text(m_rows[i].purpose))) {
                    done[i] = true;
                    // The owner is recorded so that other rows skip this field.
                    m_owner[chosen->key] = int(i);
                    continue;
                }
                // On a quiet page a field that is there but not ready (a hidden
                // decoy, say) gets the same short wait as a missing one.
                if (not_ready) (settle_ms < 0 ? waiting : missing) = true;
                // A row with no live candidate counts as missing only when wait_for_missing is
                // set.
                if (m_options.wait_for_missing && !had_candidate[i]) missing = true;
            }
            // Rows whose selectors found no candidate may take a field that declares their
            // purpose. This runs after the selector loop, so selector matches claim their fields
            // first.
            for (size_t i = 0; i < m_rows.size(); ++i) {
                if (done[i] || m_rows[i].value.isEmpty() || had_candidate[i]) continue;
                if (const PageField* added = declared(s, i);
                    added && fill(*added, m_rows[i].value, window, is_text(m_rows[i].purpose))) {
                    done[i] = true;
                    m_owner[added->key] = int(i);
                }
            }
            // Confirmation boxes are checked on every pass, since they may appear late.
            confirm(s, done, window);
            // Missing fields keep the loop going only until the settle deadline.
            if (missing && !missing_until.hasExpired()) waiting = true;
            // The loop ends when nothing is worth waiting for or the window has expired.
            if (!waiting || window.hasExpired()) break;
            QThread::msleep(100);
        }
        // A fresh snapshot, since the page may have changed during the last fills.
        by_purpose(collect_or_empty(), window);
        link_passes();
        // Runs last, so it checks the values from every earlier step.
        read_back();
        return m_count;
    }

  private:
    PageSnapshot collect_or_empty() {
        try {
            QStringList rows, links;
            for (const FieldRow& r : m_rows) rows << r.selector;
            for (const LinkPass& p : m_passes) links << p.selector;
            return collect_fields(m_page, rows, links);
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            return {};  // a navigation under the script; the next pass sees the new page
        }
    }

    void note(const QString& line) {
        // Repeated passes every 100 ms would otherwise log the same skip many times.
        if (m_logged.contains(line)) return;
        m_logged.insert(line);
        if (m_log) m_log(line);
    }

    // The first selector match that a person would fill with the row's value.
    const PageField* pick(const PageSnapshot& s, size_t row, bool& not_ready, bool& had_candidate) {
        const FieldRow& r = m_rows[row];
        // s.rows[row] holds the keys the row's selector matched, in the snapshot's order.
        for (int key : s.rows[row]) {
            const PageField* f = s.field(key);
            if (!f || !f->typeable) continue;
            // A field another row has claimed is never taken.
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
            // A box on a step not shown yet is the user's for later, and
            // leaves room for one on the step in view.
            if (f->hidden_step) {
                note_hidden_step(*f);
                continue;
            }
            // A disabled or read-only match ("Usernames cannot be changed")
            // leaves room for a field that declares the value.
            if (!f->disabled && !f->readonly) had_candidate = true;
            if (!f->usable()) {
                // An unusable match marks the row as not ready, and the search moves on to the
                // next match.
                not_ready = true;
                continue;
            }
            return f;
        }
        return nullptr;
    }

    // A usable, unclaimed field that declares the row's value itself.
    const PageField* declared(const PageSnapshot& s, size_t row) {
        const FieldRow& r = m_rows[row];
        // The row must allow additions, and the Unknown and Other purposes are too vague to
        // declare.
        if (!r.may_add || r.purpose == Purpose::Unknown || r.purpose == Purpose::Other)
            return nullptr;
        for (const PageField& f : s.fields) {
            if (!f.usable() || m_owner.count(f.key)) continue;
            const PurposeReading reading = read_purpose(f.facts);
            // Confirmation boxes are left to confirm().
            if (reading.purpose != r.purpose || reading.confirmation) continue;
            // A description goes only into a textarea.
            if (r.purpose == Purpose::Text && f.facts.tag != "textarea") continue;
            if (r.purpose == Purpose::Password && !is_password_box(f)) continue;
            QString why;
            // Autocomplete and type readings are accepted with their own reason. Otherwise the
            // label itself must read as the row's purpose.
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
    void confirm(const PageSnapshot& s, const std::vector<bool>& done,
                 const QDeadlineTimer& window) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const FieldRow& r = m_rows[i];
            if (!done[i] || (r.purpose != Purpose::Password && r.purpose != Purpose::Email))
                continue;
            int first = -1;
            // Finds the field this row filled. A row is marked done once, so it owns a single key.
            for (const auto& [key, owner] : m_owner) {
                if (owner == int(i)) first = key;
            }
            const PageField* filled = s.field(first);
            // Each filled box is confirmed at most once. A box absent from this snapshot is
            // skipped for now.
            if (!filled || m_confirmed.count(first)) continue;
            for (const PageField& f : s.fields) {
                // Only unclaimed fields placed after the filled one can confirm it.
                if (f.position <= filled->position || m_owner.count(f.key)) continue;
                const PurposeReading reading = read_purpose(f.facts);
                // For a password row, any password input matches. For an e-mail row, the box must
                // read as e-mail and be either a confirmation or of type email.
                const bool same_kind = r.purpose == Purpose::Password
                                           ? f.facts.type == "password"
                                           : reading.purpose == Purpose::Email &&
                                                 (reading.confirmation || f.facts.type == "email");
                if (!same_kind) continue;
                if (!f.usable()) continue;
                // A same-kind box that reads as some other purpose ends the search for this row.
                if (reading.purpose != r.purpose && reading.purpose != Purpose::Unknown) break;
                note(QString("Added '%1' for %2 (it confirms %2).").arg(f.display(), r.phrase));
                if (fill(f, r.value, window)) {
                    m_owner[f.key] = -1;
                    // The key is marked confirmed only after a successful fill, so a failed one is
                    // tried again on the next pass.
                    m_confirmed.insert(first);
                }
                break;
            }
        }
    }

    bool website_filled() const {
        // Covers a website typed by the by-purpose pass as well as one typed by a row.
        if (m_website_by_purpose) return true;
        for (const auto& [key, owner] : m_owner) {
            if (owner >= 0 && m_rows[size_t(owner)].purpose == Purpose::Website) return true;
        }
        return false;
    }

    void note_hidden_step(const PageField& f) {
        note(QString("Left '%1' alone (it is on a step of the form not shown yet).")
                 .arg(f.display()));
    }

    // Each box no row took gets the value of what it asks for, if the run
    // has one: the listing's name, its link text, a short description...
    void by_purpose(const PageSnapshot& s, const QDeadlineTimer& window) {
        const PurposeValues& values = m_plan.by_purpose;
        for (const PageField& f : s.fields) {
            // Claimed boxes are skipped, so row values always take precedence over by-purpose
            // values.
            if (!f.typeable || m_owner.count(f.key)) continue;
            const PurposeReading reading = read_purpose(f.facts);
            if (reading.confirmation) continue;
            const QString value = values.value_for(reading);
            if (value.isEmpty()) continue;
            // The website goes into one box; further link boxes are the link passes'.
            if (reading.purpose == Purpose::Website && website_filled()) continue;
            if (!f.usable()) {
                // Boxes on a step not shown yet are logged and left alone.
                if (f.hidden_step) note_hidden_step(f);
                continue;
            }
            note(QString("Added '%1' for %2 (%3).")
                     .arg(f.display(), phrase_of(reading.purpose), reading.reason));
            if (!fill(f, value, window, is_text(reading.purpose))) continue;
            // -2 marks a by-purpose fill; negative owners are never row indexes.
            m_owner[f.key] = -2;
            if (reading.purpose == Purpose::Website) m_website_by_purpose = true;
        }
    }

    // Reads back what each filled box holds; a box that lost or changed its
    // value (a page's script, a dropped character) is filled once more.
    void read_back() {
        if (m_typed.empty()) return;
        std::vector<int> keys;
        for (const auto& [key, typed] : m_typed) keys.push_back(key);
        auto differing = [&](const std::vector<int>& which) {
            std::vector<std::pair<int, QString>> out;
            std::vector<std::optional<QString>> held;
            try {
                // read_values gives one optional per key. A key with no value held is skipped.
                held = read_values(m_page, which);
            } catch (const browser::BrowserClosedError&) {
                throw;
            } catch (const browser::BrowserError&) {
                return out;  // the page went away under the script
            }
            for (size_t i = 0; i < which.size(); ++i) {
                if (held[i] && !same_value(m_typed[which[i]].value, *held[i]))
                    out.emplace_back(which[i], *held[i]);
            }
            return out;
        };
        std::vector<int> again;
        for (const auto& [key, held] : differing(keys)) {
            const Typed& t = m_typed[key];
            try {
                // Refilled through the field's data attribute with a one-second timeout. An error
                // is ignored, and the box is still read again.
                m_page.fill(QString("[data-quorvik-field=\"%1\"]").arg(key), t.value, 1000);
            } catch (const browser::BrowserClosedError&) {
                throw;
            } catch (const browser::BrowserError&) {
            }
            again.push_back(key);
        }
        if (again.empty()) return;
        // A box that still differs on the second read is logged, not filled a third time.
        for (const auto& [key, held] : differing(again)) {
            const Typed& t = m_typed[key];
            note(QString("'%1' holds \"%2\", not the \"%3\" typed into it.")
                     .arg(t.display, held, t.value));
        }
    }

    void link_passes() {
        bool any = false;
        for (const LinkPass& p : m_passes) any = any || !p.values.isEmpty();
        if (!any) return;
        const PageSnapshot s = collect_or_empty();
        // Passes and the snapshot's link lists are paired by index; any extra on either side is
        // ignored.
        for (size_t j = 0; j < m_passes.size() && j < s.links.size(); ++j) {
            const LinkPass& pass = m_passes[j];
            qsizetype next = 0;
            for (int key : s.links[j]) {
                // Values are used in order, one per usable box. With 3 values and 5 boxes, only
                // the first 3 usable boxes are filled.
                if (next >= pass.values.size()) break;
                const PageField* f = s.field(key);
                if (!f || !f->usable()) continue;
                // A box filled by a website row may be overwritten. Boxes owned by other rows, by
                // confirmations or by the by-purpose pass are skipped.
                if (auto it = m_owner.find(key);
                    it != m_owner.end() &&
                    (it->second < 0 || m_rows[size_t(it->second)].purpose != Purpose::Website))
                    continue;
                const PurposeReading reading = read_purpose(f->facts);
                // Boxes read as Unknown, Website or Text are accepted.
                if (!fits(Purpose::Website, reading.purpose) && reading.purpose != Purpose::Text) {
                    note(
                        QString("Skipped '%1' for a link (%2).").arg(f->display(), reading.reason));
                    continue;
                }
                // Each pass uses its own timeout, not the window. The value is used up even if
                // this fill fails.
                fill(*f, pass.values[next++], QDeadlineTimer(pass.timeout_ms));
            }
        }
    }

    // A text is cut to what the box takes at a whole word; the box would cut
    // it mid-word.
    bool fill(const PageField& f, const QString& value, const QDeadlineTimer& window,
              bool is_text_value = false) {
        // Each fill gets at least 500 ms, even once the window is spent.
        const int timeout = int(std::max<qint64>(500, window.remainingTime()));
        const QString typed = is_text_value ? fit_to_length(value, f.max_length) : value;
        try {
            m_page.fill(f.selector(), typed, timeout);
            // Counts only successful fills made through this method; refills in read_back are not
            // counted.
            ++m_count;
            m_typed[f.key] = {typed, f.display()};
            return true;
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            return false;
        }
    }

    struct Typed {
        QString value;
        QString display;
    };

    browser::Page& m_page;
    const FillPlan& m_plan;
    const std::vector<FieldRow>& m_rows;
    const std::vector<LinkPass>& m_passes;
    const FillOptions& m_options;
    const std::function<void(const QString&)>& m_log;
    // Owner -2 marks a by-purpose fill.
    std::map<int, int> m_owner;  // field key -> row, -1 for a confirmation
    // The filled boxes whose confirmation has already been typed.
    std::set<int> m_confirmed;
    std::map<int, Typed> m_typed;  // what each filled box was last given
    bool m_website_by_purpose = false;
    // The log lines already emitted, so note() can drop repeats.
    QSet<QString> m_logged;
    // The number of successful fills, returned by run().
    int m_count = 0;
};

}  // namespace

int fill_fields(browser::Page& page, const FillPlan& plan,
                const std::function<void(const QString&)>& log) {
    return Filler(page, plan, log).run();
}

int open_form(browser::Page& page, const QString& url, int navigation_timeout_ms) {
    // The page loads first, then idles for up to kIdleCapMs. Only the idle wait is timed and
    // returned, not the navigation.
    page.goto_url(url, browser::WaitUntil::Load, navigation_timeout_ms);
    QElapsedTimer since_load;
    since_load.start();
    page.wait_for_idle(kIdleCapMs);
    return int(since_load.elapsed());
}

FillPlan after_waiting(FillPlan plan, int waited_ms) {
    // The wait is charged to the window: a window of 20000 ms after a 3000 ms wait becomes 17000.
    plan.options.window_ms = std::max(0, plan.options.window_ms - waited_ms);
    // An idle wait shorter than the cap means the page went quiet, so the late-field wait shrinks
    // by the time already waited. A wait that hit the cap keeps the plan's own value.
    if (waited_ms < kIdleCapMs)
        plan.options.missing_wait_ms = std::max(0, kQuietLateFieldMs - waited_ms);
    return plan;
}

QString PurposeValues::value_for(const PurposeReading& reading) const {
    switch (reading.purpose) {
        case Purpose::Company:
            return listing_name;
        case Purpose::Website:
            return website;
        case Purpose::Anchor:
            return anchor_text;
        case Purpose::Text:
        case Purpose::ShortText:
            return description;
        case Purpose::Email:
            return email;
        case Purpose::FullName:
            return person_name;
        case Purpose::Image:
            return logo;
        case Purpose::Keywords:
            return keywords;
        case Purpose::Social:
            // Picks the same_as link whose host belongs to the service the field asks for.
            return social_link(reading.service, same_as);
        case Purpose::Street:
            return street_address;
        case Purpose::City:
            return city;
        case Purpose::Region:
            return region;
        case Purpose::PostalCode:
            return postal_code;
        case Purpose::Country:
            return country;
        default:
            return {};  // a back link, a category, a price: the user's choice
    }
}

QString social_link(const QString& service, const QStringList& same_as) {
    // A field that names no service gets no link.
    if (service.isEmpty()) return {};
    for (const QString& link : same_as) {
        const QUrl url(link.trimmed());
        QString host = url.host().toLower();
        if (host.startsWith("www.")) host = host.mid(4);
        if (host.startsWith("m.")) host = host.mid(2);
        if (host.isEmpty()) continue;
        // Mastodon is matched by words in the host, since its instances differ. Other services
        // match exactly or by subdomain, plus the listed alias hosts.
        const bool same = service == "mastodon"
                              ? host.contains("mastodon") || host.contains("toot")
                              : host == service || host.endsWith("." + service) ||
                                    (service == "x.com" && host == "twitter.com") ||
                                    (service == "facebook.com" && host == "fb.com") ||
                                    (service == "youtube.com" && host == "youtu.be");
        // The first matching link is returned, trimmed.
        if (same) return link.trimmed();
    }
    return {};
}

PurposeValues purpose_values(const Json& brand, const QString& website, const QString& email,
                             const QString& anchor_text, const QString& description) {
    // A value still at a template's placeholder is nobody's.
    auto own = [&](const char* key) {
        const QString v = brand_text(brand, key).trimmed();
        // A value equal to the profile default, or starting with the placeholder site URL, counts
        // as empty.
        if (v.isEmpty() || v == qs(profile_default(key))) return QString();
        if (v.startsWith(QString::fromUtf8(PLACEHOLDER_SITE_URL), Qt::CaseInsensitive))
            return QString();
        return v;
    };
    PurposeValues v;
    // The site name is taken as it stands, without the placeholder check.
    v.listing_name = brand_text(brand, "site_name").trimmed();
    v.website = website;
    v.anchor_text = anchor_text;
    v.description = description;
    v.email = email;
    v.person_name = own("founder_name");
    v.logo = own("logo_url");
    // Links may be separated by whitespace, commas or both.
    for (const QString& link : brand_text(brand, "same_as_links")
                                   .split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts))
        v.same_as << link;
    QString keywords = brand_text(brand, "secondary_keywords").trimmed();
    QStringList template_keywords{
        qs(json_to_text(DEFAULT_SEO_STATE.value("secondary_keywords", Json())))};
    for (auto it = TEMPLATES.begin(); it != TEMPLATES.end(); ++it)
        template_keywords << qs(json_to_text(
            it.value().value("seo", Json::object()).value("secondary_keywords", Json())));
    // Keywords equal to the default or to any template's keywords are dropped, since they were
    // never changed.
    if (!template_keywords.contains(keywords)) v.keywords = keywords;
    v.street_address = brand_text(brand, "street_address").trimmed();
    v.city = brand_text(brand, "city").trimmed();
    v.region = brand_text(brand, "region").trimmed();
    v.postal_code = brand_text(brand, "postal_code").trimmed();
    v.country = brand_text(brand, "country").trimmed();
    return v;
}

QString placeholder_email_notice(const QString& email) {
    const QString placeholder = QString::fromUtf8(PLACEHOLDER_EMAIL);
    // The placeholder's domain, including its '@'.
    const QString domain = placeholder.mid(placeholder.indexOf(u'@'));
    const QString e = email.trimmed();
    // The notice appears only for an address ending in that domain, compared case-insensitively.
    if (!e.endsWith(domain, Qt::CaseInsensitive)) return {};
    return QString("The brand e-mail is still the placeholder %1; set your own in the brand setup.")
        .arg(e);
}

}  // namespace quorvik::fields
