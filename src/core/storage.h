#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/models.h"
#include "core/secrets.h"
#include "core/state_snapshot.h"

namespace quorvik {

// Where the state and exports live, all under one base folder.
struct StoragePaths {
    QString BASE_DIR;
    QString DATA_DIR;
    QString CONFIG_FILE;
    QString PROFILE_FILE;
    QString SITES_FILE;
    QString EXPORTS_DIR;
    QString SEO_EXPORTS_DIR;
    QString SITE_EXPORTS_DIR;
    QString PROFILE_EXPORTS_DIR;
    QString TEMPLATES_DIR;

    // The data folder "data" below `base_dir`.
    static StoragePaths under(const QString& base_dir);
    // The data folder `data_dir` itself, whatever its name.
    static StoragePaths of_data_dir(const QString& data_dir);
};

extern const Json DEFAULT_SEO_STATE;
extern const Json DEFAULT_PROGRESS_STATE;
extern const Json DEFAULT_OUTREACH_STATE;
extern const Json DEFAULT_PROFILES_STATE;

// The eight default sections, fresh copies on every call.
Json default_config();

// The one normal form of the state. Sections of the wrong kind fall back to
// their defaults, entries that are not maps are dropped and positions become
// whole numbers; each such loss is described in `repairs` when given.
Json _normalize_config(Json raw, QStringList* repairs = nullptr);

// Assembles a normalised state from the in-memory parts. `sites` and
// `profiles` are lists of maps; absent optional parts are null.
Json build_app_config(const Json& profile, const Json& sites, const Json& seo, const Json& progress,
                      const Json& outreach, const Json& profiles = Json(),
                      const Json& profiles_progress = Json(), const Json& website_profiles = Json(),
                      const Json& app_settings = Json());

// Whole number of a stored position: numbers are truncated, numeric text is
// parsed, anything else is 0.
int position_value(const Json& value);

// Reads and writes the state file and the legacy mirrors. One thread at a
// time: the main thread while loading, then the saver thread.
class Storage {
  public:
    using Clock = std::function<QDateTime()>;

    Storage(StoragePaths paths, std::shared_ptr<PasswordProtector> protector,
            Clock clock = &QDateTime::currentDateTime);

    const StoragePaths& paths() const { return m_paths; }

    void ensure_storage() const { ensure_folders(m_paths); }
    // Creates the data folder tree where missing; throws StorageError.
    static void ensure_folders(const StoragePaths& paths);
    Json load_app_config();
    QString save_app_config(const Json& state);
    // Writes config.json from `snapshot` and the mirrors it names; each
    // record's text is made once and kept in its entry. Returns the password
    // warning of take_password_warning. Saver thread; throws StorageError.
    std::string write_state(const StateSnapshot& snapshot);

    Json load_profile();
    void save_profile(const Json& values);
    std::vector<BacklinkSite> load_sites();
    void save_sites(const Json& sites);
    std::vector<ProfilePlatform> load_profiles();
    void save_profiles(const Json& profiles);

    // Messages for the user about files that were damaged and set aside, and
    // about saved passwords that could not be read this session.
    QStringList take_notices();

    // True once a saved password could not be read because there is no key
    // (the secret store could not be reached): such values stay in the file
    // exactly as they are, and typed passwords are not saved.
    bool passwords_unavailable() const { return m_passwords_unavailable; }

    // The text to show the first time a typed password could not be saved
    // (no key to protect it); empty every other time. The rest of the state
    // was saved; the stored password kept its earlier value.
    QString take_password_warning();

  private:
    Json read_json(const QString& path, const char* kind_wanted, QString* damage);
    void migrate_legacy(Json& state);
    Json protect_passwords(Json state);
    Json reveal_passwords(Json state);
    void write_json(const QString& path, const Json& value);
    std::string protect_slot(const std::string& slot, const std::string& plain);
    void note_kept_copy(const QString& path, const QString& what, const QStringList& repairs);

    StoragePaths m_paths;
    std::shared_ptr<PasswordProtector> m_protector;
    Clock m_clock;
    QStringList m_notices;
    // Each password as the file held it, by owner: a protected value that
    // could not be read is written back while the value in memory is still
    // the empty one read; any stored value stays when a typed one cannot be
    // protected.
    struct StoredPassword {
        std::string text;
        bool readable = true;
        // What `text` reveals; an unchanged password keeps its stored text.
        std::string plain;
    };
    std::map<std::string, StoredPassword> m_stored_passwords;
    bool m_passwords_unavailable = false;
    bool m_unavailable_noted = false;
    bool m_undecryptable_noted = false;
    QString m_password_warning;
    bool m_password_warning_given = false;
};

}  // namespace quorvik

namespace quorvik {

// The base folder whose "data" holds the state: the program's own folder
// when "data" can be created and written there, else the per-user data
// location (an installed program under /usr, a read-only medium).
QString resolve_base_dir(const QString& program_dir, const QString& per_user_dir);

}  // namespace quorvik
