#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/shell/app_context.h"
#include "app/shell/hand_off_server.h"
#include "app/shell/main_window.h"
#include "appearance/skill_level.h"
#include "core/data_location.h"
#include "core/state_saver.h"
#include "core/storage.h"

class QTabWidget;

namespace quorvik {

class BacklinksTab;
class HeaderBar;
class OnboardingWizard;
class Messages;
class OutreachTab;
class ProfileCreationTab;
class SeoTab;
class ThemeController;
class Workers;

// The composition root: builds the services and the tabs, runs start-up,
// assembles the state file from each part's snapshot, saves and closes. It
// holds the state that several tabs share and hands it to each of them.
class MainApplication : public QObject {
    Q_OBJECT
  public:
    // The launcher splash's minimum time on screen; this platform has no
    // launcher splash, so only the program's own splash (OWN_SPLASH_MS) shows.
    static constexpr int STARTUP_SPLASH_MIN_MS = 3200;
    static constexpr int SAVE_AFTER_TYPING_MS = 1000;

    explicit MainApplication(AppOptions options);
    ~MainApplication() override;

    // Whether every step of start-up ran; false when end_requested stopped
    // it, and then the object only cleans up: nothing is saved.
    bool startup_complete() const { return m_startup_complete; }
    // Enters the event loop; returns when the main window is gone.
    int run();

    SharedState& state() { return m_state; }
    // Asks for a write of the whole state on the saver thread; always true.
    // Requests made in one turn of the event loop become one snapshot.
    bool _save_config();
    // Writes the whole state now and waits for it: for a save the user asked
    // for, a backup and the close. Reports its own failure; returns success.
    bool save_now(unsigned mirrors = NO_MIRROR);
    // The close button: saves everything, then ends the program. When a save
    // fails the window stays open and the user is told why.
    void on_close();
    // SIGTERM or SIGINT: ends every open dialog, saves, and leaves every
    // event loop with status 0.
    void on_termination_signal();
    int _sync_profile_submission_urls();

    // The main window; null once it is gone.
    MainWindow* window() const { return m_root; }
    QTabWidget* tabview() const { return m_tabview; }
    BacklinksTab& backlinks_tab() { return *m_backlinks_tab; }
    SeoTab& seo_tab() { return *m_seo_tab; }
    OutreachTab& outreach_tab() { return *m_outreach_tab; }
    ProfileCreationTab& profile_creation_tab() { return *m_profile_creation_tab; }
    Workers& workers() { return *m_workers; }
    Messages& messages() { return *m_messages; }
    Storage& storage() { return *m_storage; }
    QDateTime now() const { return m_clock(); }
    // Decided on the brand as loaded, before any template.
    bool is_first_run() const { return m_is_first_run; }
    SkillLevel skill_level() const { return m_skill_manager->current_level; }
    SkillLevelManager& skill_manager() { return *m_skill_manager; }
    HeaderBar& header_bar() { return *m_header; }
    ThemeController& themes() { return *m_themes; }

    // The header's skill level selector; a choice goes to set_skill_level.
    void show_skill_selector();
    // Makes `level` current, stores it in app_settings, saves and confirms.
    void set_skill_level(SkillLevel level);

  signals:
    // Emitted on the saver's thread after each write; queued to the main
    // thread through Qt's own event, which ThreadSanitizer can follow.
    void state_written();

  private:
    // How long the program's own splash stays before the window shows.
    static constexpr int OWN_SPLASH_MS = 3500;
    // Context menus go on once every tab has built its fields.
    static constexpr int RIGHT_CLICK_DELAY_MS = 200;
    // The theme is applied once the window has its first layout.
    static constexpr int THEME_DELAY_MS = 100;
    // The first-run wizard opens over the window once it is up.
    static constexpr int WIZARD_DELAY_MS = 500;
    // A missed scheduled check starts once the window is up and settled.
    static constexpr int CATCH_UP_DELAY_MS = 2000;
    enum TabIndex { BACKLINKS_TAB, SEO_TAB, OUTREACH_TAB, PROFILE_CREATION_TAB };

    // --- the phases of start-up, in order ---
    // One copy per data folder; throws AlreadyRunningError.
    void _take_lock();
    // The main window, messages and workers; true when the own splash shows.
    bool _build_window();
    // The storage, the saver, the header and the loaded state. Returns the
    // names of sites an interrupted run left behind; `replaced` counts the
    // refreshed sign-up URLs.
    QStringList _load_state(int& replaced);
    void _build_tabs();
    // The template of a new installation, the site list and its selection.
    void _show_loaded_state(const QStringList& interrupted);
    // Typed brand values are saved once typing pauses; repairs made while
    // loading are saved at once.
    void _wire_autosave(const QStringList& interrupted, int replaced);
    void _start(bool own_splash);
    // Whether start-up must stop here (see AppOptions::end_requested).
    bool _ending() const { return m_options.end_requested && m_options.end_requested(); }

    void _open_storage();
    void _load_variables();
    // The state file, then the legacy mirrors; throws on a failure.
    void _save_all();
    // Sites left "In Progress" by a run that no longer exists; their names.
    QStringList _recover_interrupted_sites();
    void _build_header();
    // The socket through which a second start hands its work over.
    void _listen_for_hand_offs();
    void _on_hand_off(const HandOffRequest& request, HandOffServer::Answer answer);
    // After a restore or reset: no save from now on, close, start again.
    void _end_for_restart();
    TabContext _tab_context();
    void _finish_startup(bool first_run);
    void _show_tk_splash();
    void _show_startup_notices();
    void _on_tab_changed();
    // The first-run wizard over the window; it deletes itself when closed.
    OnboardingWizard* _show_onboarding_wizard();
    void _on_onboarding_complete(bool skipped);
    // The same as _save_config with the mirror files of `mirrors` (SaveMirror
    // bits); a failed write is reported on the main thread when it happens.
    void request_save(unsigned mirrors);
    // The state as it is now, its records shared with earlier snapshots.
    StateSnapshot _take_snapshot(unsigned mirrors);
    void _report_save(const SaveOutcome& outcome);
    void _on_state_written();

    AppOptions m_options;
    std::function<QDateTime()> m_clock;
    std::shared_ptr<Dialogs> m_dialogs;
    DataFolderLock m_lock;
    SharedState m_state;
    std::unique_ptr<Storage> m_storage;
    Workers* m_workers = nullptr;
    std::unique_ptr<Messages> m_messages;
    MainWindow* m_root = nullptr;
    QTabWidget* m_tabview = nullptr;
    HeaderBar* m_header = nullptr;
    HandOffServer* m_hand_off = nullptr;
    SkillLevelManager* m_skill_manager = nullptr;
    ThemeController* m_themes = nullptr;
    // Owned by their pages; null once the window is gone.
    BacklinksTab* m_backlinks_tab = nullptr;
    SeoTab* m_seo_tab = nullptr;
    OutreachTab* m_outreach_tab = nullptr;
    ProfileCreationTab* m_profile_creation_tab = nullptr;
    QElapsedTimer m_start_time;
    QStringList m_startup_notices;
    // Notifications held until the window is on screen: (title, text).
    QList<QPair<QString, QString>> m_window_notices;
    bool m_show_window_on_run = true;
    bool m_is_first_run = false;
    bool m_terminating = false;
    // Set once the whole state is loaded and the window built; before that a
    // save would write a half-built state.
    bool m_startup_complete = false;
    QTimer m_save_soon;
    // Set once a restore or reset begins: the files on disk are newer than
    // the state in memory, which must never be written back.
    bool m_saves_disabled = false;
    RecordCache m_record_cache;
    unsigned m_requested_mirrors = NO_MIRROR;
    bool m_snapshot_due = false;
    // Last, so it is stopped first: its pending write still uses the storage.
    std::unique_ptr<StateSaver> m_saver;
};

}  // namespace quorvik
