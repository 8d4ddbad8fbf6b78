#include "app/main_application.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/brand_operations.h"
#include "app/backlinks/check_schedule_row.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_processing.h"
#include "app/outreach/outreach_tab.h"
#include "app/profiles/profile_creation_tab.h"
#include "app/seo/seo_tab.h"
#include "app/shell/hand_off_server.h"
#include "app/shell/header_bar.h"
#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "appearance/onboarding_wizard.h"
#include "appearance/theme_controller.h"
#include "core/command_line.h"
#include "core/profile_platforms_seed.h"
#include "core/stale_files.h"
#include "core/version.h"
#include "monitor/check_command.h"

namespace quorvik {

namespace {

// A close that stopped at a save failure it has already reported.
struct CloseFailed {};

QString text_of(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

const char* const TAB_NAMES[] = {"Profile Backlinks", "SEO + Schema", "Outreach Emails",
                                 "Profile Creation"};

}  // namespace

MainApplication::MainApplication(AppOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : [] { return QDateTime::currentDateTime(); }),
      m_dialogs(m_options.dialogs ? m_options.dialogs : std::make_shared<WidgetDialogs>()),
      m_lock(m_options.data_folder(), DataFolderLock::OfDataDir{}) {
    _take_lock();
    if (_ending()) return;
    const bool own_splash = _build_window();
    int replaced = 0;
    // The secret store is asked in an event loop of its own, which a signal leaves.
    const QStringList interrupted = _load_state(replaced);
    if (_ending()) return;
    _build_tabs();
    _show_loaded_state(interrupted);
    _wire_autosave(interrupted, replaced);
    if (_ending()) return;
    _start(own_splash);
    if (_ending()) return;
    m_startup_complete = true;
    // Saves asked for while the state was still being built happen now.
    if (std::exchange(m_snapshot_due, false)) request_save(NO_MIRROR);
    _listen_for_hand_offs();
    // After the start-up steps: a check the schedule missed runs now.
    QTimer::singleShot(CATCH_UP_DELAY_MS, this, [this] {
        if (m_backlinks_tab && !m_saves_disabled) m_backlinks_tab->check_schedule().catch_up();
    });
}

void MainApplication::_listen_for_hand_offs() {
    m_hand_off = new HandOffServer(
        m_options.data_folder(),
        [this](const HandOffRequest& request, HandOffServer::Answer answer) {
            _on_hand_off(request, std::move(answer));
        },
        this);
    // Without it a second start says "already running", as before.
    if (!m_hand_off->listen())
        std::fprintf(stderr, "The hand-off socket could not be opened: %s\n",
                     qPrintable(m_hand_off->error()));
}

void MainApplication::_on_hand_off(const HandOffRequest& request, HandOffServer::Answer answer) {
    if (!m_root || !m_backlinks_tab || m_saves_disabled) {
        answer({exit_status::FAILED, {}, "The window is closing.\n"});
        return;
    }
    switch (request.action) {
        case HandOffRequest::Action::raise:
            m_root->showNormal();
            m_root->raise();
            m_root->activateWindow();
            answer({});
            return;
        case HandOffRequest::Action::check:
            m_backlinks_tab->site_processing().start_link_check(
                request.scheduled ? PassOrigin::schedule : PassOrigin::command_line, request.notify,
                [answer, json = request.json](const CheckOutcome& outcome) {
                    const CommandOutput out = check_output(outcome, json);
                    answer({out.exit_status, out.out, out.err});
                });
            return;
        case HandOffRequest::Action::schedule: {
            const CommandOutput out = m_backlinks_tab->set_check_schedule(request.schedule);
            answer({out.exit_status, out.out, out.err});
            return;
        }
    }
}

void MainApplication::_take_lock() {
    // Before anything is read or written: a second copy on the same data
    // would overwrite the first one's changes when it closes.
    const auto outcome = m_lock.try_lock();
    if (outcome == DataFolderLock::Outcome::Unusable) {
        throw DataFolderLockError(
            QString("The data folder cannot be locked against a second copy of the program:\n%1"
                    "\n\n%2\nNothing was changed.")
                .arg(QDir::toNativeSeparators(m_options.data_folder()), m_lock.problem())
                .toStdString());
    }
    if (outcome == DataFolderLock::Outcome::Held) {
        throw AlreadyRunningError(
            QString("%1 is already running on this data folder:\n%2\n\nSwitch to the open "
                    "window instead; this copy closes without changing anything.")
                .arg(APP_NAME, QDir::toNativeSeparators(m_options.data_folder()))
                .toStdString());
    }
}

bool MainApplication::_build_window() {
    m_start_time.start();
    m_root = new MainWindow();
    m_root->setAttribute(Qt::WA_DeleteOnClose);
    m_root->setWindowTitle(APP_NAME);
    m_root->setMinimumSize(780, 600);
    m_root->resize(960, 900);
    m_root->setFixedWidth(960);  // resizable in height only
    m_messages = std::make_unique<Messages>(m_dialogs, [this]() -> QWidget* { return m_root; });
    m_workers = new Workers(this);

    // A missing or broken icon is ignored.
    const QString icon_path = m_options.resource_dir + "/icon.ico";
    if (QFileInfo::exists(icon_path)) m_root->setWindowIcon(QIcon(icon_path));

    // There is no launcher splash on this platform; ours needs its logo.
    return m_options.allow_splash && QFileInfo::exists(m_options.resource_dir + "/logo.png");
}

void MainApplication::_open_storage() {
    auto key_store = m_options.key_store
                         ? m_options.key_store
                         : std::make_shared<SystemKeyStore>(default_key_file_path());
    // A killed run's leftovers; the lock means no live copy owns them.
    const StoragePaths paths = StoragePaths::of_data_dir(m_options.data_folder());
    remove_stale_save_files(paths.DATA_DIR);
    remove_stale_browser_profiles(QDir::tempPath());
    m_storage =
        std::make_unique<Storage>(paths, std::make_shared<PasswordProtector>(key_store), m_clock);
    m_state.app_config = m_storage->load_app_config();
    m_startup_notices = m_storage->take_notices();
    // From here only the saver thread writes the state files. Connected
    // before the thread starts, so no functor crosses threads later.
    connect(this, &MainApplication::state_written, this, &MainApplication::_on_state_written,
            Qt::QueuedConnection);
    m_saver = std::make_unique<StateSaver>(
        [this](const StateSnapshot& snapshot) { return m_storage->write_state(snapshot); },
        [this] { emit state_written(); });
}

void MainApplication::_on_state_written() {
    if (auto outcome = m_saver->take_outcome()) _report_save(*outcome);
}

QStringList MainApplication::_load_state(int& replaced) {
    _open_storage();
    _build_header();
    _load_variables();
    replaced = _sync_profile_submission_urls();
    const QStringList interrupted = _recover_interrupted_sites();
    // First run is decided on the loaded brand, before any template.
    const QString stored_name = text_of(m_state.app_config["profile"], "site_name").trimmed();
    m_is_first_run = stored_name.isEmpty() || stored_name == qs(profile_default("site_name"));
    return interrupted;
}

void MainApplication::_show_loaded_state(const QStringList& interrupted) {
    QTimer::singleShot(RIGHT_CLICK_DELAY_MS, this,
                       [this] { m_messages->_apply_right_click_to_all(); });

    // An unconfigured installation starts from the chosen template.
    BrandOperations& brand = m_backlinks_tab->brand();
    if (brand._should_bootstrap_template())
        brand.apply_template(m_state.active_template->get(), true);
    // The records live on as objects; their loaded copies are not needed again.
    m_state.app_config["sites"] = Json::array();
    m_state.app_config["profiles"] = Json::array();

    m_backlinks_tab->refresh_site_tree();
    m_backlinks_tab->_restore_selection();
    m_backlinks_tab->update_site_details();
    for (const QString& name : interrupted) {
        m_backlinks_tab->_append_profile_log(
            QString("%1 was left In Progress by a run that did not finish; it needs follow-up.")
                .arg(name));
    }
}

void MainApplication::_wire_autosave(const QStringList& interrupted, int replaced) {
    // Workers read the brand from a copy that follows every edit; listings'
    // keyword boxes take the SEO tab's secondary keywords.
    m_state.seo_secondary_keywords = m_seo_tab->page_vars.value("secondary_keywords");
    if (m_state.seo_secondary_keywords) {
        connect(m_state.seo_secondary_keywords, &BoundText::changed, this,
                [this] { m_state._publish_brand_snapshot(); });
    }
    m_state._publish_brand_snapshot();
    for (BoundText* var : m_state.profile_vars) {
        connect(var, &BoundText::changed, this, [this] { m_state._publish_brand_snapshot(); });
    }
    connect(m_state.active_template, &BoundText::changed, this,
            [this] { m_state._publish_brand_snapshot(); });

    // Typed brand values are saved once typing pauses, so a crash loses none.
    m_save_soon.setSingleShot(true);
    m_save_soon.setInterval(SAVE_AFTER_TYPING_MS);
    connect(&m_save_soon, &QTimer::timeout, this, [this] { _save_config(); });
    for (BoundText* var : m_state.profile_vars) {
        connect(var, &BoundText::changed, &m_save_soon, qOverload<>(&QTimer::start));
    }
    connect(m_state.active_template, &BoundText::changed, &m_save_soon,
            qOverload<>(&QTimer::start));

    // Refreshed sign-up URLs and recovered sites are saved at once.
    if (!interrupted.isEmpty()) request_save(SITES_MIRROR);
    if (replaced > 0) request_save(NO_MIRROR);
}

void MainApplication::_start(bool own_splash) {
    // The queue drain re-arms itself from now on.
    m_workers->start_draining();

    m_root->set_close_handler([this] { on_close(); });
    connect(m_root, &QObject::destroyed, this, [this] {
        m_root = nullptr;
        m_backlinks_tab = nullptr;
        m_seo_tab = nullptr;
        m_outreach_tab = nullptr;
        m_profile_creation_tab = nullptr;
        m_workers->stop_draining();
    });

    if (own_splash) _show_tk_splash();
    _finish_startup(m_is_first_run);
}

MainApplication::~MainApplication() {
    if (m_workers) m_workers->shutdown();
    // A save asked for in the last turn of the event loop still happens.
    if (m_startup_complete && m_snapshot_due && m_backlinks_tab && !m_saves_disabled) {
        m_saver->request(_take_snapshot(m_requested_mirrors));
    }
    m_snapshot_due = false;
    if (m_saver) m_saver->wait_idle();
    delete m_root;
}

void MainApplication::_load_variables() {
    m_state.browser_choice = new BoundText("Default", this);

    m_skill_manager =
        new SkillLevelManager(SkillLevelManager::stored_level(m_state.app_config), this);

    Json profile = m_state.app_config["profile"];
    if (!profile.contains("active_template")) profile["active_template"] = "Default";
    for (const QString& key : m_state.profile_keys()) {
        const std::string k = ss(key);
        const QString value =
            profile.contains(k) ? text_of(profile, k.c_str()) : qs(profile_default(k));
        m_state.profile_vars.insert(key, new BoundText(value, this));
    }
    m_state.active_template = new BoundText(text_of(profile, "active_template"), this);

    for (const auto& entry : m_state.app_config["sites"]) {
        m_state.sites.push_back(std::make_shared<BacklinkSite>(BacklinkSite::from_dict(entry)));
    }
    m_state.selected_site_index =
        position_value(m_state.app_config["progress"]["selected_site_index"]);
    for (const auto& entry : m_state.app_config["profiles"]) {
        m_state.profiles.push_back(
            std::make_shared<ProfilePlatform>(ProfilePlatform::from_dict(entry)));
    }
    m_state.website_profiles =
        BrandOperations::_normalize_website_profiles(m_state.app_config["website_profiles"]);
    const Json& pp = m_state.app_config["profiles_progress"];
    m_state.selected_platform_index = position_value(pp.value("selected_platform_index", Json(0)));
}

TabContext MainApplication::_tab_context() {
    return TabContext{m_state,
                      *m_messages,
                      *m_workers,
                      *m_storage,
                      m_options,
                      m_clock,
                      [this] { return _save_config(); },
                      [this](unsigned mirrors) { request_save(mirrors); },
                      [this](unsigned mirrors) { return save_now(mirrors); }};
}

void MainApplication::_build_header() {
    m_header = new HeaderBar(_tab_context(), m_root);
    connect(m_header, &HeaderBar::skill_level_requested, this, [this] { show_skill_selector(); });
    connect(m_header, &HeaderBar::saves_blocked, this, [this](bool blocked) {
        m_saves_disabled = blocked;
        // A write that is under way must not land over restored files.
        if (blocked) m_saver->wait_idle();
    });
    connect(m_header, &HeaderBar::restart_requested, this, [this] { _end_for_restart(); });
}

void MainApplication::_build_tabs() {
    auto* central = new QWidget(m_root);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header->setParent(central);
    outer->addWidget(m_header);
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(10, 10, 10, 10);
    outer->addLayout(layout, 1);
    m_tabview = new QTabWidget(central);
    for (const char* name : TAB_NAMES) {
        auto* page = new QWidget(m_tabview);
        page->setObjectName(QString(name));
        m_tabview->addTab(page, name);
    }
    // The SEO tab's values exist before the first tab's templates fill them.
    m_seo_tab = new SeoTab(_tab_context(), m_tabview->widget(SEO_TAB));
    m_outreach_tab = new OutreachTab(_tab_context(), m_tabview->widget(OUTREACH_TAB));
    m_profile_creation_tab =
        new ProfileCreationTab(_tab_context(), m_tabview->widget(PROFILE_CREATION_TAB));
    m_backlinks_tab =
        new BacklinksTab(_tab_context(), *m_seo_tab, m_tabview->widget(BACKLINKS_TAB));
    layout->addWidget(m_tabview);
    m_root->setCentralWidget(central);

    // The Automation Log of the first tab is the program's one log.
    connect(m_profile_creation_tab, &ProfileCreationTab::log_line, m_backlinks_tab,
            &BacklinksTab::_append_profile_log);
    connect(m_workers, &Workers::handler_failed, m_backlinks_tab,
            &BacklinksTab::_append_profile_log);
    // The outreach target follows the site queue and its selection.
    connect(m_backlinks_tab, &BacklinksTab::sites_changed, m_outreach_tab,
            &OutreachTab::refresh_outreach_sites);
    connect(m_backlinks_tab, &BacklinksTab::site_selected, m_outreach_tab,
            &OutreachTab::set_target_site);
    m_outreach_tab->selected_site = [this]() -> std::optional<int> {
        return m_backlinks_tab ? m_backlinks_tab->_selected_site_index() : std::nullopt;
    };
    connect(m_tabview, &QTabWidget::currentChanged, this, [this] { _on_tab_changed(); });
    // The check history is written and closed before the header's backup,
    // restore or reset touches the data folder.
    connect(m_header, &HeaderBar::data_files_closing, this, [this](bool replacing) {
        if (!m_backlinks_tab) return;
        LinkHealthLog& history = *m_backlinks_tab->site_processing().history;
        if (replacing)
            history.close();
        else
            history.flush();
    });
    m_header->set_link_checks(
        [this] {
            return m_backlinks_tab && m_backlinks_tab->site_processing().link_check_running();
        },
        [this] {
            if (m_backlinks_tab) m_backlinks_tab->site_processing().stop_link_checks_and_wait();
        });
    // A damaged history was set aside while the tab was built.
    const QString history_notice = m_backlinks_tab->site_processing().monitor->startup_notice();
    if (!history_notice.isEmpty())
        m_window_notices.append({"Link History Damaged", history_notice});

    // The theme in use comes from the theme file, which lives apart from the data.
    ThemeManager theme_manager(
        m_options.theme_file, m_dialogs, [this] { return m_root; }, m_clock);
    // Read while the program starts: a box here would block before the
    // window, and the signal path, are up.
    theme_manager.on_damaged([this](const QString& title, const QString& text) {
        if (m_root && m_root->isVisible()) {
            m_messages->_silent_popup(title, text, "warning");
        } else {
            m_window_notices.append({title, text});
        }
    });
    m_themes = new ThemeController(
        m_root, std::move(theme_manager),
        [this](const QString& title, const QString& text) {
            m_messages->_silent_popup(title, text);
        },
        this);
    connect(m_header, &HeaderBar::theme_menu_requested, m_themes,
            &ThemeController::_show_theme_menu);

    // The profile content takes the SEO keywords and the selected site as context.
    m_profile_creation_tab->seo_keywords = [this] {
        return std::pair{m_seo_tab->page_vars.value("primary_keyword")->get(),
                         m_seo_tab->page_vars.value("secondary_keywords")->get()};
    };
    m_profile_creation_tab->selected_site_row = [this] {
        return m_backlinks_tab ? m_backlinks_tab->_selected_site_index() : std::nullopt;
    };
    connect(m_backlinks_tab, &BacklinksTab::site_details_shown, m_profile_creation_tab,
            &ProfileCreationTab::_on_site_details_shown);
}

void MainApplication::_on_tab_changed() {
    if (m_profile_creation_tab && m_tabview->currentIndex() == PROFILE_CREATION_TAB)
        m_profile_creation_tab->_on_tab_shown();
}

void MainApplication::_finish_startup(bool first_run) {
    QTimer::singleShot(THEME_DELAY_MS, m_themes,
                       [this] { m_themes->_apply_theme_to_ui(m_themes->current_theme); });
    m_profile_creation_tab->refresh_profile_platforms_tree();
    // There is no launcher splash here; the wizard does not wait for our own.
    if (first_run) {
        QTimer::singleShot(WIZARD_DELAY_MS, this, [this] {
            if (m_root) _show_onboarding_wizard();
        });
    }
    if (!m_startup_notices.isEmpty() || !m_options.startup_notices.isEmpty()) {
        QTimer::singleShot(0, this, [this] { _show_startup_notices(); });
    }
    if (!m_window_notices.isEmpty()) {
        connect(
            m_root, &MainWindow::shown, this,
            [this] {
                for (const auto& [title, text] : std::exchange(m_window_notices, {}))
                    m_messages->_silent_popup(title, text, "warning");
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
}

OnboardingWizard* MainApplication::_show_onboarding_wizard() {
    auto* wizard = new OnboardingWizard(m_root, m_state.profile_vars, *m_dialogs,
                                        [this](bool skipped) { _on_onboarding_complete(skipped); });
    connect(wizard, &OnboardingWizard::keywords_chosen, this,
            [this](const QString& primary, const QString& secondary) {
                if (!m_seo_tab) return;
                m_seo_tab->page_vars["primary_keyword"]->set(primary);
                m_seo_tab->page_vars["secondary_keywords"]->set(secondary);
            });
    // The template's placeholder links must not outlive the brand's own website.
    const QString name = m_state.profile_vars.value("site_name")->get().trimmed();
    const QString url = m_state.profile_vars.value("site_url")->get().trimmed();
    connect(wizard, &QDialog::finished, this, [this, name, url] {
        if (m_backlinks_tab) m_backlinks_tab->brand().follow_new_brand(name, url);
    });
    return wizard;
}

void MainApplication::_on_onboarding_complete(bool /*skipped*/) {
    _save_config();
    m_messages->_silent_popup("Setup Complete!",
                              "Your profile is configured.\n\nNext: Add backlinks sites or load "
                              "from our starter directory.");
}

void MainApplication::show_skill_selector() {
    QDialog* selector = m_skill_manager->open_selector(m_root);
    connect(m_skill_manager, &SkillLevelManager::level_chosen, selector,
            [this](SkillLevel level) { set_skill_level(level); });
}

void MainApplication::set_skill_level(SkillLevel level) {
    m_skill_manager->current_level = level;
    SkillLevelManager::store_level(m_state.app_config, level);
    _save_config();
    m_messages->_silent_popup(
        "Skill Level Updated",
        QString("Now in %1 mode.\n\nRestart the app for full interface changes.")
            .arg(skill_level_text(level)));
}

void MainApplication::_end_for_restart() {
    m_saves_disabled = true;
    m_workers->shutdown();
    // The new copy takes the data folder and its socket over.
    if (m_hand_off) m_hand_off->close();
    m_lock.release();
    if (m_root) {
        m_root->allow_close();
        m_root->close();
    }
    if (m_options.restart) {
        m_options.restart();
    } else {
        const QString program = QCoreApplication::applicationFilePath();
        if (m_options.start_detached) {
            m_options.start_detached(program, m_options.restart_args);
        } else {
            QProcess::startDetached(program, m_options.restart_args);
        }
    }
}

void MainApplication::_show_startup_notices() {
    const QStringList moved = std::exchange(m_options.startup_notices, {});
    if (!moved.isEmpty()) {
        m_messages->message_box(Dialogs::Box::Information, "Data Folder", moved.join("\n\n"));
    }
    if (m_startup_notices.isEmpty()) return;
    const QString text = m_startup_notices.join("\n\n");
    m_startup_notices.clear();
    m_messages->message_box(Dialogs::Box::Warning, "Damaged Data File", text);
}

void MainApplication::_show_tk_splash() {
    auto* splash =
        new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->setStyleSheet("background-color: #0A0A14;");
    splash->setFixedSize(480, 320);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geo = screen->geometry();
        splash->move(geo.width() / 2 - 480 / 2, geo.height() / 2 - 320 / 2);
    }
    auto* layout = new QVBoxLayout(splash);
    layout->setContentsMargins(0, 40, 0, 0);
    layout->setSpacing(0);
    QPixmap logo(m_options.resource_dir + "/logo.png");
    if (!logo.isNull()) {
        if (logo.width() > 340 || logo.height() > 200) {
            logo = logo.scaled(340, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        auto* image = new QLabel(splash);
        image->setPixmap(logo);
        image->setAlignment(Qt::AlignHCenter);
        layout->addWidget(image);
        layout->addSpacing(10);
    }
    auto* title = new QLabel(APP_NAME, splash);
    title->setStyleSheet("color: #2E9BDE; font-family: Arial; font-size: 18pt; font-weight: bold;");
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(4);
    auto* loading = new QLabel(QString::fromUtf8("Loading\u2026"), splash);
    loading->setStyleSheet("color: #888888; font-family: Arial; font-size: 10pt;");
    loading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(loading);
    layout->addStretch(1);
    splash->show();
    splash->raise();

    m_show_window_on_run = false;
    QPointer<QWidget> guard(splash);
    QTimer::singleShot(OWN_SPLASH_MS, this, [this, guard] {
        if (guard) guard->close();
        if (m_root) {
            m_root->show();
            m_root->raise();
            m_root->activateWindow();
        }
    });
}

QStringList MainApplication::_recover_interrupted_sites() {
    // No run outlives the program, so a run's mark at start-up means that
    // run was cut short.
    QStringList names;
    for (const auto& site : m_state.sites) {
        // A run marks its site "Automation started"; a site opened by hand
        // or set by the user is left as it is.
        if (site->status != "In Progress" || site->last_result != "Automation started") continue;
        site->status = "Needs Follow-Up";
        site->last_result = "The previous run was interrupted before it finished.";
        names << qs(site->name);
    }
    return names;
}

int MainApplication::run() {
    if (m_show_window_on_run && m_root) m_root->show();
    return QApplication::exec();
}

int MainApplication::_sync_profile_submission_urls() {
    QMap<std::string, std::string> catalogue;
    for (const auto& row : TOP_PROFILE_PLATFORMS) {
        const std::string name = row.value("name", "");
        const std::string url = row.value("submission_url", "");
        if (!name.empty() && !url.empty()) catalogue.insert(name, url);
    }
    int count = 0;
    for (const auto& platform : m_state.profiles) {
        auto it = catalogue.find(platform->name);
        if (it == catalogue.end()) continue;
        if (qs(platform->submission_url).trimmed() == qs(*it)) continue;
        platform->submission_url = *it;
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------- saving

bool MainApplication::_save_config() {
    request_save(NO_MIRROR);
    return true;
}

void MainApplication::request_save(unsigned mirrors) {
    // Once the window is gone the close has saved everything already; after
    // a restore or reset the files on disk win over the state in memory.
    if (!m_backlinks_tab || m_saves_disabled) return;
    m_requested_mirrors |= mirrors;
    if (std::exchange(m_snapshot_due, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Taken by a save_now already, or left for the end of start-up.
            if (!m_snapshot_due || !m_startup_complete) return;
            m_snapshot_due = false;
            if (!m_backlinks_tab || m_saves_disabled) return;
            m_saver->request(_take_snapshot(std::exchange(m_requested_mirrors, NO_MIRROR)));
        },
        Qt::QueuedConnection);
}

bool MainApplication::save_now(unsigned mirrors) {
    if (!m_startup_complete || !m_backlinks_tab || m_saves_disabled) return true;
    m_snapshot_due = false;
    m_saver->request(_take_snapshot(mirrors | std::exchange(m_requested_mirrors, NO_MIRROR)));
    const SaveOutcome outcome = m_saver->wait_idle();
    _report_save(outcome);
    return !outcome.error;
}

StateSnapshot MainApplication::_take_snapshot(unsigned mirrors) {
    StateSnapshot snapshot;
    snapshot.mirrors = mirrors;
    std::lock_guard lock(m_state.records_mutex);
    Json progress = Json::object();
    progress["selected_site_index"] = m_state.selected_site_index;
    progress["current_progress_index"] = m_backlinks_tab->current_progress_index();
    auto it = m_state.app_config.find("app_settings");
    // The record lists go in as text, straight from the records.
    snapshot.state = build_app_config(
        m_state._stored_profile(), Json::array(),
        overlay_on_loaded(m_state.app_config["seo"], m_seo_tab->_seo_snapshot()),
        overlay_on_loaded(m_state.app_config["progress"], progress),
        overlay_on_loaded(m_state.app_config["outreach"], m_outreach_tab->_outreach_snapshot()),
        Json::array(),
        overlay_on_loaded(m_state.app_config["profiles_progress"],
                          m_profile_creation_tab->_profile_creation_snapshot()),
        m_state.website_profiles, it == m_state.app_config.end() ? Json() : *it);
    snapshot.sites = m_record_cache.take(m_state.sites);
    snapshot.profiles = m_record_cache.take(m_state.profiles);
    return snapshot;
}

void MainApplication::_report_save(const SaveOutcome& outcome) {
    if (outcome.error) {
        m_messages->_silent_popup(
            "Save Failed", QString("Your changes could not be saved.\n%1").arg(qs(*outcome.error)),
            "error");
    }
    // A typed password that could not be protected was kept out of the file.
    if (!outcome.warning.empty()) {
        m_messages->_silent_popup("Password Not Saved", qs(outcome.warning), "warning");
    }
}

void MainApplication::on_termination_signal() {
    // A dialog's nested event loop must not outlive the window that owns the
    // dialog: every open dialog ends first, then the state is saved, then
    // every event loop is left.
    m_terminating = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == m_root || !w->isVisible()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
    }
    on_close();
}

void MainApplication::on_close() {
    m_save_soon.stop();
    try {
        // Runs waiting on the user end first, so their records are final.
        m_workers->shutdown();
        // After a restore or reset the files on disk are newer than memory.
        if (!m_saves_disabled) _save_all();
    } catch (const CloseFailed&) {
        return;
    }
    if (m_terminating || !m_root || !m_root->isVisible()) {
        // Leaves nested loops too; the window is deleted once they unwound.
        if (m_root) {
            m_root->allow_close();
            m_root->hide();
        }
        QCoreApplication::exit(0);
        return;
    }
    m_root->allow_close();
    m_root->close();  // WA_DeleteOnClose ends the event loop with the last window
}

void MainApplication::_save_all() {
    // One write of the state file and both mirrors; a failure was reported.
    if (!save_now(SITES_MIRROR | PROFILE_MIRROR)) {
        if (m_terminating) {
            std::fprintf(stderr, "%s: could not save at exit\n", qPrintable(APP_NAME));
            QCoreApplication::exit(1);
        } else {
            m_workers->resume();
        }
        throw CloseFailed();
    }
}

}  // namespace quorvik
