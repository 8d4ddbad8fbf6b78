/*
 * Loads, repairs and writes the application state, kept as one JSON map in config.json;
 * profile.json and sites.json are read for migration and written as mirrors. Every state passes
 * through _normalize_config, which starts from the defaults, overlays each known section as text,
 * positions or records, and lists each repair so the caller can keep a copy of the file. Passwords
 * are revealed on load and protected on save through the protector, keyed by the slot names from
 * password_slot_id; m_stored_passwords carries what was read from one to the other. write_state
 * builds the file from a snapshot, splicing in each entry's cached text instead of serializing
 * unchanged records again.
 */
#include "core/storage.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <map>

namespace quorvik {

namespace {

Json make_seo_defaults() {
    Json d = Json::object();
    d["page_type"] = "Blog Post";
    d["primary_keyword"] = "your main keyword";
    d["secondary_keywords"] = "related keyword, brand visibility, customer trust";
    d["page_url"] = "";
    d["publish_date"] = "";
    d["excerpt"] = "";
    d["faq_text"] = "";
    return d;
}

// The loop sets outreach_type to empty with the rest, so its default must come after it.
Json make_outreach_defaults() {
    Json d = Json::object();
    for (const char* key :
         {"outreach_type", "selected_site_name", "recipient_name", "recipient_role",
          "target_page_url", "broken_link_url", "angle", "call_to_action"}) {
        d[key] = "";
    }
    d["outreach_type"] = "Guest Post";
    return d;
}

// Keys of the progress sections that are read as integers through position_value; every other key
// is copied as it is.
const char* const POSITION_KEYS[] = {"selected_site_index", "current_progress_index",
                                     "selected_platform_index", "current_profile_progress_index"};

bool is_position_key(const std::string& key) {
    for (const char* k : POSITION_KEYS) {
        if (key == k) return true;
    }
    return false;
}

// A null list means the caller does not want the repairs, and nothing is recorded.
void note(QStringList* repairs, const QString& text) {
    if (repairs) repairs->append(text);
}

const char* kind_name(const Json& v) {
    if (v.is_object()) return "a map";
    if (v.is_array()) return "a list";
    if (v.is_string()) return "text";
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    return "a number";
}

// The raw section when it is a map; a missing section counts as empty.
Json map_section(const Json& raw, const char* key, QStringList* repairs) {
    auto it = raw.find(key);
    if (it == raw.end() || it->is_null()) return Json::object();
    // A copy is returned because raw is read-only here.
    if (it->is_object()) return *it;
    note(repairs, QString("The section \"%1\" was %2, not a map; its defaults were used.")
                      .arg(key, kind_name(*it)));
    return Json::object();
}

// Moved out of `raw`: a large queue is never held twice while it is read.
Json list_section(Json& raw, const char* key, QStringList* repairs) {
    auto it = raw.find(key);
    if (it == raw.end() || it->is_null()) return Json::array();
    // Moving leaves null in raw; raw is _normalize_config's own by-value copy, so no caller sees
    // it.
    if (it->is_array()) return std::move(*it);
    note(
        repairs,
        QString("The section \"%1\" was %2, not a list; it was emptied.").arg(key, kind_name(*it)));
    return Json::array();
}

// Every value becomes text through json_to_text, so a number stored under an seo key reads back as
// text. Keys that are not in the defaults are kept too.
void overlay_text(Json& target, const Json& source) {
    for (auto it = source.begin(); it != source.end(); ++it)
        target[it.key()] = json_to_text(it.value());
}

// Only the four position keys are coerced; any other key passes through unchanged, of whatever
// kind.
void overlay_progress(Json& target, const Json& source) {
    for (auto it = source.begin(); it != source.end(); ++it) {
        target[it.key()] =
            is_position_key(it.key()) ? Json(position_value(it.value())) : it.value();
    }
}

Json text_map(const Json& source) {
    Json out = Json::object();
    overlay_text(out, source);
    return out;
}

// Each map goes through Record::from_dict and to_dict, so it comes out in the record's own form. A
// non-map is dropped: [ {...}, 3, "x" ] gives one record and the note "2 entries of ...". The list
// is taken by value so its entries can be freed as they are turned.
template <typename Record>
Json normalize_records(Json list, const char* section, QStringList* repairs) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(list.size());
    int dropped = 0;
    for (auto& entry : list) {
        if (!entry.is_object()) {
            ++dropped;
            continue;
        }
        out.push_back(Record::from_dict(entry).to_dict());
        entry = Json();  // freed as it goes
    }
    if (dropped) {
        note(repairs, QString("%1 entries of \"%2\" were not maps and were dropped.")
                          .arg(dropped)
                          .arg(section));
    }
    return out;
}

// Unlike the records, a website profile keeps any keys it has, each turned into text.
Json normalize_website_profiles(const Json& list, QStringList* repairs) {
    Json out = Json::array();
    int dropped = 0;
    for (const auto& entry : list) {
        if (entry.is_object()) {
            out.push_back(text_map(entry));
        } else {
            ++dropped;
        }
    }
    if (dropped) {
        note(repairs, QString("%1 entries of \"website_profiles\" were not maps and were dropped.")
                          .arg(dropped));
    }
    return out;
}

// owner points into the Json given to password_slots and is only used while that Json is not
// rebuilt.
struct PasswordSlot {
    Json* owner;
    const char* key;
    std::string id;
};

// The name of a password's slot: its list, its owner's two names and how
// many entries of the same names came before it. Whoever reads or writes a
// password builds the name here, so both always agree.
std::string password_slot_id(const char* section, const std::string& who_1,
                             const std::string& who_2, std::map<std::string, int>& seen) {
    // The 0x1f separator keeps names apart. The count tells duplicates apart: two "profiles"
    // entries with the same two names get ids ending 0 and 1. seen must start empty for each pass,
    // and the entries must be visited in the same order.
    std::string id = std::string(section) + '\x1f' + who_1 + '\x1f' + who_2;
    id += '\x1f' + std::to_string(seen[id]++);
    return id;
}

// Every password of a state with the name of its owner, so that a value kept
// for one entry never moves to another when the lists change.
std::vector<PasswordSlot> password_slots(Json& state) {
    // operator[] adds a missing "profile" or list section as null, which is then skipped.
    std::vector<PasswordSlot> out;
    if (!state.is_object()) return out;
    // The fixed id "profile" is the one save_profile uses for its mirror.
    if (state["profile"].is_object()) out.push_back({&state["profile"], "password", "profile"});
    std::map<std::string, int> seen;
    auto add_list = [&](const char* section, const char* key, const char* who_1,
                        const char* who_2) {
        Json& list = state[section];
        if (!list.is_array()) return;
        for (Json& entry : list) {
            if (!entry.is_object()) continue;
            // A missing name counts as empty text.
            const auto name = [&entry](const char* k) {
                const auto it = entry.find(k);
                return it == entry.end() ? std::string() : json_to_text(*it);
            };
            out.push_back({&entry, key, password_slot_id(section, name(who_1), name(who_2), seen)});
        }
    };
    add_list("website_profiles", "password", "site_url", "site_name");
    add_list("profiles", "platform_password", "name", "platform_url");
    return out;
}

}  // namespace

const Json DEFAULT_SEO_STATE = make_seo_defaults();
const Json DEFAULT_PROGRESS_STATE = {{"selected_site_index", 0}, {"current_progress_index", 0}};
const Json DEFAULT_OUTREACH_STATE = make_outreach_defaults();
const Json DEFAULT_PROFILES_STATE = {{"selected_platform_index", 0},
                                     {"current_profile_progress_index", 0}};

// For example, "/opt/app" gives the data folder "/opt/app/data", and of_data_dir sets BASE_DIR
// back to "/opt/app".
StoragePaths StoragePaths::under(const QString& base_dir) {
    return of_data_dir(base_dir + "/data");
}

StoragePaths StoragePaths::of_data_dir(const QString& data_dir) {
    StoragePaths p;
    // absolutePath gives the folder holding data_dir; a relative path is resolved against the
    // current directory.
    p.BASE_DIR = QFileInfo(data_dir).absolutePath();
    p.DATA_DIR = data_dir;
    p.CONFIG_FILE = p.DATA_DIR + "/config.json";
    p.PROFILE_FILE = p.DATA_DIR + "/profile.json";
    p.SITES_FILE = p.DATA_DIR + "/sites.json";
    p.EXPORTS_DIR = p.DATA_DIR + "/exports";
    p.SEO_EXPORTS_DIR = p.EXPORTS_DIR + "/seo";
    p.SITE_EXPORTS_DIR = p.EXPORTS_DIR + "/sites";
    p.PROFILE_EXPORTS_DIR = p.EXPORTS_DIR + "/profiles";
    p.TEMPLATES_DIR = p.DATA_DIR + "/templates";
    return p;
}

// Examples: 3.9 gives 3, -2.5 gives -2, 1e12 is clamped to INT32_MAX, NaN gives 0, " 12 " gives
// 12, "12a" gives 0, and true or null give 0.
int position_value(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v)) return 0;
        return int(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
    }
    if (value.is_string()) {
        bool ok = false;
        const int v = qs(value.get<std::string>()).trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    return 0;
}

Json default_config() {
    Json c = Json::object();
    c["profile"] = PROFILE_DEFAULTS;
    c["website_profiles"] = Json::array();
    c["sites"] = Json::array();
    c["seo"] = DEFAULT_SEO_STATE;
    c["progress"] = DEFAULT_PROGRESS_STATE;
    c["outreach"] = DEFAULT_OUTREACH_STATE;
    c["profiles"] = Json::array();
    c["profiles_progress"] = DEFAULT_PROFILES_STATE;
    return c;
}

// raw is taken by value so the list sections can be moved out of it. A non-map state is noted
// unless it is null, and an empty map returns the defaults with no notes. Top-level keys outside
// the known sections are dropped.
Json _normalize_config(Json raw, QStringList* repairs) {
    Json state = default_config();
    if (!raw.is_object()) {
        if (!raw.is_null())
            note(repairs, QString("The state was %1, not a map.").arg(kind_name(raw)));
        return state;
    }
    if (raw.empty()) return state;

    overlay_text(state["profile"], map_section(raw, "profile", repairs));
    overlay_text(state["seo"], map_section(raw, "seo", repairs));
    overlay_text(state["outreach"], map_section(raw, "outreach", repairs));
    overlay_progress(state["progress"], map_section(raw, "progress", repairs));
    overlay_progress(state["profiles_progress"], map_section(raw, "profiles_progress", repairs));
    state["sites"] =
        normalize_records<BacklinkSite>(list_section(raw, "sites", repairs), "sites", repairs);
    state["profiles"] = normalize_records<ProfilePlatform>(list_section(raw, "profiles", repairs),
                                                           "profiles", repairs);
    state["website_profiles"] =
        normalize_website_profiles(list_section(raw, "website_profiles", repairs), repairs);
    // app_settings has no default, so it appears only when raw held a map for it.
    if (auto it = raw.find("app_settings"); it != raw.end()) {
        if (it->is_object()) {
            state["app_settings"] = text_map(*it);
        } else if (!it->is_null()) {
            note(repairs, QString("The section \"app_settings\" was %1, not a map; it was removed.")
                              .arg(kind_name(*it)));
        }
    }
    return state;
}

// The sections are overlaid without coercion and then normalized, with no repairs list. sites
// replaces the default whenever it is a list, even an empty one; the other lists,
// profiles_progress and app_settings only count when non-empty.
Json build_app_config(const Json& profile, const Json& sites, const Json& seo, const Json& progress,
                      const Json& outreach, const Json& profiles, const Json& profiles_progress,
                      const Json& website_profiles, const Json& app_settings) {
    Json state = default_config();
    auto overlay = [](Json& target, const Json& source) {
        if (!source.is_object()) return;
        for (auto it = source.begin(); it != source.end(); ++it) target[it.key()] = it.value();
    };
    overlay(state["profile"], profile);
    if (sites.is_array()) state["sites"] = sites;
    overlay(state["seo"], seo);
    overlay(state["progress"], progress);
    overlay(state["outreach"], outreach);
    if (profiles.is_array() && !profiles.empty()) state["profiles"] = profiles;
    if (profiles_progress.is_object() && !profiles_progress.empty()) {
        overlay(state["profiles_progress"], profiles_progress);
    }
    if (website_profiles.is_array() && !website_profiles.empty()) {
        Json list = Json::array();
        for (const auto& entry : website_profiles) {
            if (entry.is_object()) list.push_back(text_map(entry));
        }
        state["website_profiles"] = list;
    }
    if (app_settings.is_object() && !app_settings.empty()) {
        state["app_settings"] = text_map(app_settings);
    }
    return _normalize_config(std::move(state));
}

// -------------------------------------------------------------------- Storage

Storage::Storage(StoragePaths paths, std::shared_ptr<PasswordProtector> protector, Clock clock)
    : m_paths(std::move(paths)), m_protector(std::move(protector)), m_clock(std::move(clock)) {}

// mkpath also succeeds for a folder that already exists. The first failure throws, and folders
// made before it stay.
void Storage::ensure_folders(const StoragePaths& paths) {
    for (const QString& dir :
         {paths.DATA_DIR, paths.EXPORTS_DIR, paths.SEO_EXPORTS_DIR, paths.SITE_EXPORTS_DIR,
          paths.PROFILE_EXPORTS_DIR, paths.TEMPLATES_DIR}) {
        if (!QDir().mkpath(dir)) {
            throw StorageError("Could not create the folder " + dir.toStdString() + ".");
        }
    }
}

// Returns the notices gathered so far and empties the list.
QStringList Storage::take_notices() {
    return std::exchange(m_notices, {});
}

// Reads one JSON document of the wanted kind ("map" or "list"). A file that
// cannot be read, parsed or is of another kind is set aside, never reused.
Json Storage::read_json(const QString& path, const char* kind_wanted, QString* damage) {
    // On failure the result is null Json and damage gets the set-aside name. For example,
    // sites.json holding {} gives "it holds a map, not a list". An empty damage string therefore
    // means the read succeeded.
    QString why;
    Json value;
    try {
        const QByteArray bytes = read_file(path);
        value = parse_json_bounded(std::string_view(bytes.constData(), size_t(bytes.size())));
        const bool want_map = std::string(kind_wanted) == "map";
        if (want_map ? !value.is_object() : !value.is_array()) {
            why = QString("it holds %1, not a %2").arg(kind_name(value), kind_wanted);
        }
    } catch (const JsonParseError& e) {
        why = QString("it is not valid JSON (%1)").arg(e.what());
    } catch (const StorageError& e) {
        why = QString::fromStdString(e.what());
    }
    if (why.isEmpty()) return value;
    const QString moved = set_aside_damaged(path, m_clock());
    if (damage) *damage = moved;
    m_notices.append(QString("The file %1 could not be used: %2. It was kept as %3.")
                         .arg(QFileInfo(path).fileName(), why, moved));
    return Json();
}

// The next save drops what could not be used, so the original is kept.
void Storage::note_kept_copy(const QString& path, const QString& what, const QStringList& repairs) {
    // Each repair goes on its own line: ["a","b"] is joined as "- a\n- b".
    const QString copy = keep_damaged_copy(path, m_clock());
    m_notices.append(QString("Parts of %1 could not be used and were reset:\n- %2\nThe original "
                             "file was kept as %3.")
                         .arg(what, repairs.join("\n- "), copy));
}

// Reached only when config.json is missing or could not be used. Profile values are overlaid as
// text, and sites get the same record repair as the state file; passing nullptr as damage means no
// caller needs the set-aside name.
void Storage::migrate_legacy(Json& state) {
    if (QFileInfo::exists(m_paths.PROFILE_FILE)) {
        const Json profile = read_json(m_paths.PROFILE_FILE, "map", nullptr);
        if (profile.is_object()) overlay_text(state["profile"], profile);
    }
    if (QFileInfo::exists(m_paths.SITES_FILE)) {
        const Json sites = read_json(m_paths.SITES_FILE, "list", nullptr);
        if (sites.is_array()) {
            QStringList repairs;
            state["sites"] = normalize_records<BacklinkSite>(sites, "sites", &repairs);
            if (!repairs.isEmpty())
                note_kept_copy(m_paths.SITES_FILE, "the file sites.json", repairs);
        }
    }
}

// A usable config.json is only read. Otherwise the defaults plus any legacy files are saved at
// once, so the next load finds config.json.
Json Storage::load_app_config() {
    ensure_storage();
    if (QFileInfo::exists(m_paths.CONFIG_FILE)) {
        QString damaged;
        Json raw = read_json(m_paths.CONFIG_FILE, "map", &damaged);
        if (damaged.isEmpty()) {
            QStringList repairs;
            Json state = _normalize_config(std::move(raw), &repairs);
            if (!repairs.isEmpty()) note_kept_copy(m_paths.CONFIG_FILE, "the state file", repairs);
            return reveal_passwords(std::move(state));
        }
    }
    Json state = default_config();
    migrate_legacy(state);
    // Revealing first fills m_stored_passwords, so the save that follows protects with the current
    // slot names.
    state = reveal_passwords(std::move(state));
    save_app_config(state);
    return state;
}

// Normalized again so that a state from any caller is repaired before writing; passwords are
// protected last, on the normalized form.
QString Storage::save_app_config(const Json& state) {
    ensure_storage();
    write_json(m_paths.CONFIG_FILE, protect_passwords(_normalize_config(state)));
    return m_paths.CONFIG_FILE;
}

void Storage::write_json(const QString& path, const Json& value) {
    write_file_atomic(path, QByteArray::fromStdString(dump_file_form(value)));
}

// The warning is given once per Storage; a later failure does not replace it, because protect_slot
// sets it only while it is empty.
QString Storage::take_password_warning() {
    if (m_password_warning.isEmpty() || m_password_warning_given) return {};
    m_password_warning_given = true;
    return m_password_warning;
}

// The stored form of one password. A value still empty where the file held
// one that could not be read keeps that stored text; a typed value that
// cannot be protected is never written, and the stored one stays as it was.
std::string Storage::protect_slot(const std::string& slot, const std::string& plain) {
    const auto stored = m_stored_passwords.find(slot);
    const bool known = stored != m_stored_passwords.end();
    // An empty value whose stored text could not be read keeps that text. An empty value over a
    // readable one is written as empty, which clears the password.
    if (plain.empty()) return known && !stored->second.readable ? stored->second.text : plain;
    // A legacy plain value reads back as itself, so only protected text is kept.
    if (known && stored->second.readable && stored->second.plain == plain &&
        stored->second.text != plain)
        return stored->second.text;
    // When protect throws, a stored text is kept as it was, and with no earlier value the slot is
    // written empty.
    try {
        std::string text = m_protector->protect(plain);
        m_stored_passwords[slot] = {text, true, plain};
        return text;
    } catch (const StorageError& e) {
        // Only the first failure's wording is kept.
        if (m_password_warning.isEmpty()) {
            m_password_warning =
                QString(
                    "A password could not be saved: %1 Everything else was saved, and the "
                    "stored password keeps its earlier value.")
                    .arg(QString::fromStdString(e.what()).trimmed());
        }
        return known ? stored->second.text : std::string();
    }
}

// Values that are not strings are left as they are.
Json Storage::protect_passwords(Json state) {
    for (const PasswordSlot& slot : password_slots(state)) {
        auto it = slot.owner->find(slot.key);
        if (it != slot.owner->end() && it->is_string()) {
            *it = protect_slot(slot.id, it->get<std::string>());
        }
    }
    return state;
}

// Clears the map so that ids from an earlier load do not linger. An unreadable value is shown
// empty, but its stored text is kept with readable false, so protect_slot writes it back
// unchanged.
Json Storage::reveal_passwords(Json state) {
    m_stored_passwords.clear();
    int unreadable = 0;
    for (const PasswordSlot& slot : password_slots(state)) {
        auto it = slot.owner->find(slot.key);
        if (it == slot.owner->end() || !it->is_string()) continue;
        std::string stored = it->get<std::string>();
        auto plain = m_protector->try_reveal(stored);
        *it = plain.value_or(std::string());
        if (!plain) ++unreadable;
        m_stored_passwords[slot.id] = {std::move(stored), plain.has_value(), *it};
    }
    if (unreadable == 0) return state;
    // A missing key and a wrong key get different notices, and each is given at most once per
    // Storage.
    if (!m_protector->has_key()) {
        m_passwords_unavailable = true;
        if (!std::exchange(m_unavailable_noted, true)) {
            m_notices.append(QString("Saved passwords are unavailable this session. %1 They stay "
                                     "in the state file unchanged; a password typed now is not "
                                     "saved until the key can be had again.")
                                 .arg(m_protector->key_problem().trimmed()));
        }
    } else if (!std::exchange(m_undecryptable_noted, true)) {
        m_notices.append(QString("%1 saved passwords could not be decrypted with this user's key "
                                 "and are shown empty. They stay in the state file unchanged "
                                 "until a new one is typed.")
                             .arg(unreadable));
    }
    return state;
}

namespace {

// `text` (file form at depth 0) as it stands `depth` levels down.
void append_indented(std::string& out, std::string_view text, int depth) {
    // The pad goes before every line: "{\n  \"a\": 1\n}" at depth 1 becomes "  {\n    \"a\": 1\n
    // }".
    const std::string pad(size_t(depth) * 2, ' ');
    size_t from = 0;
    for (;;) {
        out += pad;
        const size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            out += text.substr(from);
            return;
        }
        out += text.substr(from, end + 1 - from);
        from = end + 1;
    }
}

// Stands in for a list in the document until its text is put in.
constexpr const char* SITES_MARK = "\x01sites\x01";
constexpr const char* PLATFORMS_MARK = "\x01profiles\x01";

// Only a top-level key starts a line this way: strings hold no raw newline.
void put_in(std::string& doc, const char* key, const char* mark, const std::string& text) {
    // Only the quoted mark is replaced, so the key and its colon stay. Only the first match
    // counts.
    const std::string quoted = Json(mark).dump();
    const std::string line = "\n  \"" + std::string(key) + "\": " + quoted;
    const auto at = doc.find(line);
    // Without its mark the list would be left out of the file: never write that.
    if (at == std::string::npos)
        throw StorageError(std::string("The state file could not be assembled: no place for ") +
                           key + ".");
    // at + line.size() - quoted.size() is where the quoted mark begins on that line.
    doc.replace(at + line.size() - quoted.size(), quoted.size(), text);
}

// The list of `entries` in the file form of a list `depth` levels down.
template <typename Entry>
std::string list_text(const std::vector<std::shared_ptr<Entry>>& entries, int depth) {
    // The reserve is only an estimate; the string grows past it if needed.
    if (entries.empty()) return "[]";
    size_t size = 0;
    for (const auto& e : entries) size += e->text.size() + 64;
    std::string out;
    out.reserve(size + size / 4);
    out += "[\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ",\n";
        append_indented(out, entries[i]->text, depth + 1);
    }
    // The bracket closes at the list's own indent: depth 1 ends with "\n  ]".
    out += '\n' + std::string(size_t(depth) * 2, ' ') + ']';
    return out;
}

}  // namespace

// Runs on the saver thread. Each site entry is dumped once and its text is then shared by later
// snapshots. A platform is dumped again only when its protected password differs from the one its
// text holds.
std::string Storage::write_state(const StateSnapshot& snapshot) {
    ensure_storage();
    for (const auto& site : snapshot.sites) {
        if (site->text.empty()) site->text = dump_file_form(site->record.to_dict());
    }
    // Passwords go by the same names as protect_passwords gives them.
    std::map<std::string, int> seen;
    for (const auto& platform : snapshot.profiles) {
        const ProfilePlatform& p = platform->record;
        const std::string stored = protect_slot(
            password_slot_id("profiles", p.name, p.platform_url, seen), p.platform_password);
        if (!platform->text.empty() && platform->stored_password == stored) continue;
        Json d = p.to_dict();
        d["platform_password"] = stored;
        platform->text = dump_file_form(d);
        platform->stored_password = stored;
    }

    // The lists are emptied so normalizing does not walk the records; the marks then hold their
    // places in the dump.
    Json state = snapshot.state;
    state["sites"] = Json::array();
    state["profiles"] = Json::array();
    Json doc = protect_passwords(_normalize_config(std::move(state)));
    // Copied after protection, so the profile mirror holds the protected password.
    const Json profile = doc["profile"];
    doc["sites"] = SITES_MARK;
    doc["profiles"] = PLATFORMS_MARK;
    std::string text = dump_file_form(doc);
    put_in(text, "sites", SITES_MARK, list_text(snapshot.sites, 1));
    put_in(text, "profiles", PLATFORMS_MARK, list_text(snapshot.profiles, 1));
    // Written from the text itself: a large queue is not copied once more.
    write_file_atomic(m_paths.CONFIG_FILE,
                      QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    // Frees the large text before the sites mirror is built.
    text = std::string();
    if (snapshot.mirrors & SITES_MIRROR) {
        // Depth 0 because the mirror is a file of its own.
        text = list_text(snapshot.sites, 0);
        write_file_atomic(m_paths.SITES_FILE,
                          QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    }
    if (snapshot.mirrors & PROFILE_MIRROR) write_json(m_paths.PROFILE_FILE, profile);
    return take_password_warning().toStdString();
}

// Each call loads and normalizes the whole state again.
Json Storage::load_profile() {
    return load_app_config()["profile"];
}

// The mirror uses the same "profile" slot: save_app_config has just recorded the protected text
// for this plain value, so protect_slot returns that same text instead of protecting it again.
void Storage::save_profile(const Json& values) {
    Json state = load_app_config();
    state["profile"] = values;
    save_app_config(state);
    Json mirror = values;
    if (auto it = mirror.find("password"); it != mirror.end() && it->is_string()) {
        *it = protect_slot("profile", it->get<std::string>());
    }
    write_json(m_paths.PROFILE_FILE, mirror);
}

std::vector<BacklinkSite> Storage::load_sites() {
    std::vector<BacklinkSite> out;
    const Json state = load_app_config();
    for (const auto& entry : state["sites"]) out.push_back(BacklinkSite::from_dict(entry));
    return out;
}

// The mirror gets sites as given, or [] when it is not a list, while the state file holds the
// normalized form.
void Storage::save_sites(const Json& sites) {
    Json state = load_app_config();
    state["sites"] = sites;
    save_app_config(state);
    write_json(m_paths.SITES_FILE, sites.is_array() ? sites : Json::array());
}

std::vector<ProfilePlatform> Storage::load_profiles() {
    std::vector<ProfilePlatform> out;
    const Json state = load_app_config();
    for (const auto& entry : state["profiles"]) {
        out.push_back(ProfilePlatform::from_dict(entry));
    }
    return out;
}

// Unlike save_sites, no mirror file is written.
void Storage::save_profiles(const Json& profiles) {
    Json state = load_app_config();
    state["profiles"] = profiles;
    save_app_config(state);
}

}  // namespace quorvik

#include <QTemporaryFile>

namespace quorvik {

// A temporary file is opened in the program's data folder to check it can be written;
// QTemporaryFile removes it when probe goes out of scope. If the folder cannot be made or written,
// the per-user folder is used, though an empty data folder may be left behind.
QString resolve_base_dir(const QString& program_dir, const QString& per_user_dir) {
    const QString data = program_dir + "/data";
    if (QDir().mkpath(data)) {
        QTemporaryFile probe(data + "/.write-test-XXXXXX");
        if (probe.open()) return program_dir;
    }
    return per_user_dir;
}

}  // namespace quorvik
