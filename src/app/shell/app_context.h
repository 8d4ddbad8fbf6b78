#pragma once

// What the tabs share: the options of a start, the state that more than one
// tab reads or writes, and the services every tab is handed at construction.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "automation/profile_autofill.h"
#include "automation/site_submission.h"
#include "automation/verification.h"
#include "core/models.h"
#include "core/secrets.h"
#include "core/state_snapshot.h"
#include "monitor/check_schedule.h"
#include "ui/bound_value.h"
#include "ui/dialogs.h"

namespace quorvik {

// A section of the loaded state overlaid with the current values, so keys
// this version does not know survive every save.
Json overlay_on_loaded(const Json& loaded, const Json& current);

class Messages;
class Storage;
class Workers;
namespace profile_content {
class RandomSource;
}

// What the entry point and the tests choose about a start.
struct AppOptions {
    QString base_dir;  // "data" lives below it
    // The data folder itself when given (--data-dir); "data" below base_dir
    // when empty.
    QString data_dir;
    QString data_folder() const { return data_dir.isEmpty() ? base_dir + "/data" : data_dir; }
    // The program's arguments, which a restart is given again.
    QStringList restart_args;
    // Starts a program apart from this one; QProcess::startDetached when unset.
    std::function<bool(const QString& program, const QStringList& args)> start_detached;
    QString resource_dir;  // holds logo.png and icon.ico
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<KeyStore> key_store;
    std::function<QDateTime()> clock;
    bool allow_splash = true;
    // Hands a URL to the system's default browser; QDesktopServices when unset.
    std::function<bool(const QUrl&)> open_default_url;
    // Starts the program again after a restore or reset closed the window;
    // a detached copy of this executable when unset.
    std::function<void()> restart;
    // How the workers launch the browser and fetch pages (tests shorten them).
    SubmissionOptions submission;
    FetchOptions fetch;
    ProfileAutofillOptions profile_autofill;
    // Shown once the window is up, e.g. where the data folder moved to.
    QStringList startup_notices;
    // The draw of the "High" content variation; securely seeded when unset.
    std::shared_ptr<profile_content::RandomSource> random_source;
    // The theme file; "app_themes.json" in the working directory when empty.
    QString theme_file;
    // How the schedule's timer is set: systemctl and the user's unit folder
    // when unset (tests give their own).
    CommandRunner schedule_runner;
    QString schedule_unit_dir;
    // Asked between the steps of start-up: once true, start-up stops and
    // nothing is saved (a signal came). Never true when unset.
    std::function<bool()> end_requested;
};

// State that several tabs share. The lists hold shared records, so a record
// that a worker holds stays valid when the user deletes it; records_mutex
// guards worker writes against the main thread's reads and serialisation.
class SharedState {
  public:
    // The brand values, in the fixed key order of profile_keys().
    QMap<QString, BoundText*> profile_vars;
    BoundText* active_template = nullptr;
    // The SEO tab's secondary keywords; the published brand carries them
    // for the runs, the stored profile does not.
    BoundText* seo_secondary_keywords = nullptr;
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    std::vector<std::shared_ptr<ProfilePlatform>> profiles;
    // Shared with workers, which may outlive this object at shut-down.
    const std::shared_ptr<std::mutex> records_lock = std::make_shared<std::mutex>();
    std::mutex& records_mutex = *records_lock;
    int selected_site_index = 0;
    int selected_platform_index = 0;
    // "Default", "Chrome", "Edge" or "Firefox"; one value behind both tabs' menus.
    BoundText* browser_choice = nullptr;
    Json website_profiles = Json::array();
    // The state as loaded; sections this version does not know survive saves.
    Json app_config;

    // The brand keys in their fixed order.
    static const std::vector<QString>& profile_keys();
    // The current brand values, trimmed; main thread.
    Json _profile_snapshot() const;
    // The brand as stored: the snapshot over the loaded keys it lacks.
    Json _stored_profile() const;
    // The brand values as last published by the main thread; any thread.
    Json brand_snapshot() const { return m_brand->get(); }
    void _publish_brand_snapshot();
    // The same for a worker to hold, whatever becomes of this object.
    std::function<Json()> brand_source() const {
        return [brand = m_brand] { return brand->get(); };
    }

  private:
    struct PublishedBrand {
        mutable std::mutex mutex;
        Json values;
        Json get() const {
            std::lock_guard lock(mutex);
            return values;
        }
    };
    std::shared_ptr<PublishedBrand> m_brand = std::make_shared<PublishedBrand>();
};

// What a tab is handed when it is built.
struct TabContext {
    SharedState& state;
    Messages& messages;
    Workers& workers;
    Storage& storage;
    const AppOptions& options;
    std::function<QDateTime()> clock;
    // Asks the saver thread for a write of the whole state; always true. A
    // failed write is reported when it happens.
    std::function<bool()> save_config;
    // The same, also writing the mirror files of `mirrors` (SaveMirror bits).
    std::function<void(unsigned mirrors)> request_save;
    // Writes the whole state and waits: for a save whose result is shown.
    // Reports its own failure; returns success.
    std::function<bool(unsigned mirrors)> save_now;

    QDateTime now() const { return clock(); }
};

}  // namespace quorvik
