#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/bound_value.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/ui_queue.h"
#include "appearance/skill_level.h"
#include "automation/site_submission.h"
#include "automation/verification.h"
#include "core/models.h"
#include "core/storage.h"

class QPlainTextEdit;
class QThread;
class QTabWidget;
class QWidget;

namespace quorvik {

class BacklinksTab;
class BulkAddDialog;
class BrandSetupDialog;

// What the entry point and the tests choose about a start.
struct AppOptions {
    QString base_dir;      // "data" lives below it
    QString resource_dir;  // holds logo.png and icon.ico
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<KeyStore> key_store;
    std::function<QDateTime()> clock;
    bool allow_splash = true;
    // Hands a URL to the system's default browser; QDesktopServices when unset.
    std::function<bool(const QUrl&)> open_default_url;
    // How the workers launch the browser and fetch pages (tests shorten them).
    SubmissionOptions submission;
    FetchOptions fetch;
};

// Owns the main window, every tab and all in-memory state.
class MainApplication : public QObject {
    Q_OBJECT
  public:
    static constexpr int MAX_WEBSITE_PROFILES = 20;
    static constexpr int STARTUP_SPLASH_MIN_MS = 3200;

    explicit MainApplication(AppOptions options);
    ~MainApplication() override;

    // Enters the event loop; returns when the main window is gone.
    int run();

    // Writes the whole state; a failure is reported to the user. Returns success.
    bool _save_config();
    Json _profile_snapshot() const;
    Json _seo_snapshot() const;
    Json _outreach_snapshot() const;
    Json _profile_creation_snapshot() const;
    int _sync_profile_submission_urls();
    void _on_tab_changed();
    // The close button: saves everything, then ends the program. When a save
    // fails the window stays open and the user is told why.
    void on_close();

    // --- messages and dialogs, shared by every tab ---
    // A notification that returns at once; kind "info", "warning" or "error".
    void _silent_popup(const QString& title, const QString& message, const QString& kind = "info");
    // A yes/no question; returns once answered, true only for "Yes".
    bool _ask_silent(const QString& title, const QString& message);
    // Reveals a dialog built hidden, 50 ms later, modal to the main window.
    void _show_dialog(QWidget* dialog);
    void _bind_right_click(QWidget* widget);
    // Every text field below `parent` (the main window when null).
    void _apply_right_click_to_all(QWidget* parent = nullptr);

    // --- the site queue, for the tabs and the workers ---
    void refresh_site_tree();
    void update_site_details();
    void _restore_selection();
    std::optional<int> _selected_site_index() const;
    void _append_profile_log(const QString& message);
    // save_sites, then the whole state; reports its own failure.
    bool persist_sites(bool show_message = true);
    // Opens `url` in the browser named by browser_choice, else the default one.
    void _open_url_in_selected_browser(const QString& url);

    // --- workers and the UI message queue ---
    void process_selected_site();
    void process_next_site();
    void _start_processing(int position);
    // On the site worker: the browser run, then verification; posts the result.
    void _run_processing_worker(int position, std::shared_ptr<BacklinkSite> site);
    // Verifies one site and records the outcome; any thread. With
    // keep_window_painting the main thread repaints but takes no input.
    VerificationResult _verify_site(BacklinkSite& site, const Json& brand,
                                    bool keep_window_painting = false);
    void verify_selected_site();
    void verify_all_sites();
    void _verify_all_worker(std::vector<std::shared_ptr<BacklinkSite>> pass);
    void _drain_ui_queue();
    // The brand values as last published by the main thread; any thread.
    Json brand_snapshot() const;
    // Cancels every gate and browser run, ends fetches and joins the workers,
    // waiting at most wait_ms for each.
    void shutdown_workers(int wait_ms = 5000);
    UiQueue ui_queue;

    // --- bulk add, import and export of sites (main_application_sites.cpp) ---
    void bulk_add_sites_dialog();
    // Adds the pasted rows; true when sites were added and the dialog may close.
    bool _bulk_add_sites(const QString& text);
    void import_sites();
    void export_sites();
    void export_sites_json();
    // The chosen file, or empty text when the user cancels.
    QString choose_import_file();

    // --- brand templates and the website profile library (main_application_brand.cpp) ---
    bool _should_bootstrap_template() const;
    void apply_template(const QString& template_name, bool initial_load = false);
    bool _profile_is_defaultish() const;
    void export_template_snapshot();
    void open_website_brand_setup_dialog();
    Json _parse_website_profile_text(const QString& text) const;
    QString _profile_identity(const Json& profile) const;
    bool _upsert_website_profile(const Json& profile, bool show_limit_warning = true);
    Json _normalize_website_profiles(const Json& stored) const;
    void save_profile_defaults();
    // Exports `values`, or the brand snapshot when null or empty.
    void export_website_brand_csv(const Json& values = Json());
    // "Save Website Setup" of the setup dialog, given its snapshot.
    void _save_website_setup(const Json& dialog_snapshot);
    // The SEO excerpt and FAQ texts, held here until the SEO tab edits them.
    const QString& seo_excerpt() const { return m_seo_excerpt; }
    const QString& seo_faq_text() const { return m_seo_faq_text; }

    // --- state (owned here, shared by the tabs) ---
    MainWindow* root = nullptr;
    QElapsedTimer start_time;
    bool splash_active = false;
    bool processing = false;
    bool profile_processing = false;
    Json app_config;
    BoundText* browser_choice = nullptr;
    BoundBool* wait_for_signup_ready = nullptr;
    Json last_seo_package;  // null when absent
    Json last_profile_content_pack = Json::object();
    int profile_content_generation_count = 0;
    QSet<QString> generated_profile_signatures;
    SkillLevel skill_level = SkillLevel::BEGINNER;
    QMap<QString, BoundText*> profile_vars;  // PROFILE_DEFAULTS order via profile_keys()
    // The multi-line brand fields; code that changes their values rewrites them.
    QMap<QString, QPlainTextEdit*> profile_textboxes;
    BoundText* active_template = nullptr;
    QMap<QString, BoundText*> page_vars;
    QMap<QString, BoundText*> outreach_vars;
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    int selected_site_index = 0;
    int current_progress_index = 0;
    std::vector<std::shared_ptr<ProfilePlatform>> profiles;
    Json website_profiles = Json::array();
    int selected_platform_index = 0;
    int current_profile_progress_index = 0;
    QTabWidget* tabview = nullptr;
    QPointer<BacklinksTab> backlinks_tab;
    // The dialogs while they are open.
    QPointer<BulkAddDialog> bulk_add_dialog;
    QPointer<BrandSetupDialog> brand_setup_dialog;
    bool is_first_run = false;

    // Guards worker writes to records against reads and serialisation here.
    std::mutex records_mutex;

    Storage& storage() { return *m_storage; }
    Dialogs& dialogs() { return *m_dialogs; }
    QDateTime now() const { return m_clock(); }
    // The brand keys in their fixed order.
    static const std::vector<QString>& profile_keys();

  private:
    // Runs `write`, then shows `title` / "Saved {what} to:\n{path}", or the
    // error when the file could not be written.
    void _export_and_report(const QString& title, const QString& what,
                            const std::function<QString()>& write);
    void _publish_brand_snapshot();
    void _start_worker(std::function<void()> body);
    std::shared_ptr<Gate> _new_gate();
    std::shared_ptr<browser::StopToken> _new_stop_token();
    void _drop_stop_token(std::shared_ptr<browser::StopToken>& token);
    void _handle_ui_message(const UiMessage& message);
    void _show_pause_prompt(const QString& title, const QString& message,
                            std::shared_ptr<Gate> gate);
    void _build_tabs();
    void _finish_startup(bool first_run);
    void _show_tk_splash();
    void _show_startup_notices();
    void _load_variables();
    // The brand as stored: the snapshot over the loaded keys it lacks.
    Json _stored_profile();

    std::shared_ptr<Dialogs> m_dialogs;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<Storage> m_storage;
    AppOptions m_options;
    QStringList m_startup_notices;
    // Stored SEO texts until the SEO tab builds the boxes that edit them.
    QString m_seo_excerpt;
    QString m_seo_faq_text;
    bool m_show_window_on_run = true;

    mutable std::mutex m_brand_mutex;
    Json m_brand_snapshot;
    std::mutex m_worker_mutex;
    bool m_shutting_down = false;
    std::vector<std::weak_ptr<Gate>> m_gates;
    std::vector<std::weak_ptr<browser::StopToken>> m_stop_tokens;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    std::vector<QThread*> m_workers;  // main thread only
    std::atomic<unsigned> m_worker_exits = 0;
};

}  // namespace quorvik
