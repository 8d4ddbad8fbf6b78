#include "app/main_application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/backlinks_tab.h"
#include "app/ui_kit.h"
#include "core/profile_platforms_seed.h"
#include "core/version.h"

namespace quorvik {

namespace {

QString text_of(const Json& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

const char* const PAGE_KEYS[] = {"page_type", "primary_keyword", "secondary_keywords", "page_url",
                                 "publish_date"};
const char* const OUTREACH_KEYS[] = {"outreach_type",  "selected_site_name", "recipient_name",
                                     "recipient_role", "target_page_url",    "broken_link_url",
                                     "angle",          "call_to_action"};
const char* const TAB_NAMES[] = {"Profile Backlinks", "SEO + Schema", "Outreach Emails",
                                 "Profile Creation"};

// A section of the loaded state overlaid with the current values, so keys
// this version does not know survive every save.
Json overlay_on_loaded(const Json& loaded, const Json& current) {
    Json out = loaded.is_object() ? loaded : Json::object();
    for (auto it = current.begin(); it != current.end(); ++it) out[it.key()] = it.value();
    return out;
}

}  // namespace

const std::vector<QString>& MainApplication::profile_keys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        for (auto it = PROFILE_DEFAULTS.begin(); it != PROFILE_DEFAULTS.end(); ++it) {
            k.push_back(qs(it.key()));
        }
        return k;
    }();
    return keys;
}

MainApplication::MainApplication(AppOptions options)
    : m_dialogs(options.dialogs ? options.dialogs : std::make_shared<WidgetDialogs>()),
      m_clock(options.clock ? options.clock : [] { return QDateTime::currentDateTime(); }),
      m_options(std::move(options)) {
    // 1-2. Clock and window.
    start_time.start();
    root = new MainWindow();
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->setWindowTitle(APP_NAME);
    root->setMinimumSize(780, 600);
    root->resize(960, 900);
    root->setFixedWidth(960);  // resizable in height only

    // 3. Icon; a missing or broken one is ignored.
    const QString icon_path = m_options.resource_dir + "/icon.ico";
    if (QFileInfo::exists(icon_path)) root->setWindowIcon(QIcon(icon_path));

    // 4. Splash: there is no launcher splash on this platform.
    const bool own_splash =
        m_options.allow_splash && QFileInfo::exists(m_options.resource_dir + "/logo.png");

    // 5-6. Queue flags and the state.
    processing = false;
    profile_processing = false;
    auto key_store = m_options.key_store
                         ? m_options.key_store
                         : std::make_shared<SystemKeyStore>(default_key_file_path());
    m_storage = std::make_unique<Storage>(StoragePaths::under(m_options.base_dir),
                                          std::make_shared<PasswordProtector>(key_store), m_clock);
    app_config = m_storage->load_app_config();
    m_startup_notices = m_storage->take_notices();

    // 8-21. Variables and lists.
    _load_variables();
    const int replaced = _sync_profile_submission_urls();

    // 22. First run is decided on the loaded brand, before any template.
    const QString stored_name = text_of(app_config["profile"], "site_name").trimmed();
    is_first_run = stored_name.isEmpty() || stored_name == qs(profile_default("site_name"));

    // 23. Tabs.
    _build_tabs();

    // Workers read the brand from a copy that follows every edit.
    _publish_brand_snapshot();
    for (BoundText* var : profile_vars) {
        connect(var, &BoundText::changed, this, [this] { _publish_brand_snapshot(); });
    }
    connect(active_template, &BoundText::changed, this, [this] { _publish_brand_snapshot(); });

    // 24. Context menus once every field of the tabs exists.
    QTimer::singleShot(200, this, [this] { _apply_right_click_to_all(); });

    // 25. An unconfigured installation starts from the chosen template.
    if (_should_bootstrap_template()) apply_template(active_template->get(), true);

    // 26. The site list, its remembered selection and its details.
    refresh_site_tree();
    _restore_selection();
    update_site_details();

    // 27. Refreshed sign-up URLs are saved at once.
    if (replaced > 0) {
        try {
            m_storage->save_profiles(records_to_json(profiles));
        } catch (const StorageError& e) {
            m_startup_notices.append(QString::fromStdString(e.what()));
        }
        _save_config();
    }

    // 28. The queue drain re-arms itself from now on.
    QTimer::singleShot(150, this, [this] { _drain_ui_queue(); });

    // 29. Close button.
    root->set_close_handler([this] { on_close(); });
    connect(root, &QObject::destroyed, this, [this] { root = nullptr; });

    if (own_splash) {
        _show_tk_splash();
    }
    _finish_startup(is_first_run);
}

MainApplication::~MainApplication() {
    shutdown_workers();
    delete root;
}

void MainApplication::_load_variables() {
    browser_choice = new BoundText("Default", this);
    const Json& pp = app_config["profiles_progress"];
    wait_for_signup_ready = new BoundBool(
        !pp.contains("wait_for_signup_ready") || json_truth(pp["wait_for_signup_ready"]), this);

    // 12. Skill level.
    QString level = "Beginner";
    if (auto it = app_config.find("app_settings"); it != app_config.end() && it->is_object()) {
        if (it->contains("skill_level")) level = text_of(*it, "skill_level");
    }
    skill_level = skill_level_from_text(level);

    // 14. Brand variables.
    Json profile = app_config["profile"];
    if (!profile.contains("active_template")) profile["active_template"] = "Default";
    for (const QString& key : profile_keys()) {
        const std::string k = ss(key);
        const QString value =
            profile.contains(k) ? text_of(profile, k.c_str()) : qs(profile_default(k));
        profile_vars.insert(key, new BoundText(value, this));
    }
    active_template = new BoundText(text_of(profile, "active_template"), this);

    // 15. SEO variables; empty values take their fall-backs.
    const Json& seo = app_config["seo"];
    const QString site_url = profile_vars.value("site_url")->get();
    const QMap<QString, QString> seo_fallback = {
        {"page_type", "Blog Post"},
        {"primary_keyword", "your main keyword"},
        {"secondary_keywords", "related keyword, brand visibility, customer trust"},
        {"page_url", site_url},
        {"publish_date", now().date().toString("yyyy-MM-dd")},
    };
    for (const char* key : PAGE_KEYS) {
        QString value = text_of(seo, key);
        if (value.isEmpty()) value = seo_fallback.value(key);
        page_vars.insert(key, new BoundText(value, this));
    }
    m_seo_excerpt = text_of(seo, "excerpt");
    m_seo_faq_text = text_of(seo, "faq_text");

    // 16. Outreach variables.
    const Json& outreach = app_config["outreach"];
    for (const char* key : OUTREACH_KEYS) {
        QString value = text_of(outreach, key);
        if (std::string(key) == "outreach_type" && value.isEmpty()) value = "Guest Post";
        outreach_vars.insert(key, new BoundText(value, this));
    }

    // 17-21. Lists and positions.
    for (const auto& entry : app_config["sites"]) {
        sites.push_back(std::make_shared<BacklinkSite>(BacklinkSite::from_dict(entry)));
    }
    selected_site_index = position_value(app_config["progress"]["selected_site_index"]);
    current_progress_index = position_value(app_config["progress"]["current_progress_index"]);
    for (const auto& entry : app_config["profiles"]) {
        profiles.push_back(std::make_shared<ProfilePlatform>(ProfilePlatform::from_dict(entry)));
    }
    website_profiles = _normalize_website_profiles(app_config["website_profiles"]);
    selected_platform_index = position_value(pp.value("selected_platform_index", Json(0)));
    current_profile_progress_index =
        position_value(pp.value("current_profile_progress_index", Json(0)));
}

void MainApplication::_build_tabs() {
    auto* central = new QWidget(root);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    tabview = new QTabWidget(central);
    for (const char* name : TAB_NAMES) {
        auto* page = new QWidget(tabview);
        page->setObjectName(QString(name));
        tabview->addTab(page, name);
    }
    backlinks_tab = new BacklinksTab(*this, tabview->widget(0));
    layout->addWidget(tabview);
    root->setCentralWidget(central);
    connect(tabview, &QTabWidget::currentChanged, this, [this] { _on_tab_changed(); });
}

void MainApplication::_on_tab_changed() {
    // The Profile Creation tab refreshes its content here once it exists.
}

void MainApplication::_finish_startup(bool /*first_run*/) {
    // The onboarding wizard is scheduled here for a first run once it exists.
    if (!m_startup_notices.isEmpty()) {
        QTimer::singleShot(0, this, [this] { _show_startup_notices(); });
    }
}

void MainApplication::_show_startup_notices() {
    const QString text = m_startup_notices.join("\n\n");
    m_startup_notices.clear();
    m_dialogs->message_box(root, Dialogs::Box::Warning, "Damaged Data File", text);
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
    QTimer::singleShot(3500, this, [this, guard] {
        if (guard) guard->close();
        if (root) {
            root->show();
            root->raise();
            root->activateWindow();
        }
    });
}

int MainApplication::run() {
    if (m_show_window_on_run && root) root->show();
    return QApplication::exec();
}

// ------------------------------------------------------------------ snapshots

Json MainApplication::_profile_snapshot() const {
    Json snap = Json::object();
    for (const QString& key : profile_keys()) {
        snap[ss(key)] = ss(profile_vars.value(key)->get().trimmed());
    }
    snap["active_template"] = ss(active_template->get().trimmed());
    return snap;
}

Json MainApplication::_stored_profile() {
    return overlay_on_loaded(app_config["profile"], _profile_snapshot());
}

Json MainApplication::_seo_snapshot() const {
    Json snap = Json::object();
    for (const char* key : PAGE_KEYS) snap[key] = ss(page_vars.value(key)->get().trimmed());
    snap["excerpt"] = ss(m_seo_excerpt.trimmed());
    snap["faq_text"] = ss(m_seo_faq_text.trimmed());
    return snap;
}

Json MainApplication::_outreach_snapshot() const {
    Json snap = Json::object();
    for (const char* key : OUTREACH_KEYS) snap[key] = ss(outreach_vars.value(key)->get().trimmed());
    return snap;
}

Json MainApplication::_profile_creation_snapshot() const {
    Json snap = Json::object();
    snap["selected_platform_index"] = selected_platform_index;
    snap["current_profile_progress_index"] = selected_platform_index;
    snap["wait_for_signup_ready"] = wait_for_signup_ready->get();
    return snap;
}

int MainApplication::_sync_profile_submission_urls() {
    QMap<std::string, std::string> catalogue;
    for (const auto& row : TOP_PROFILE_PLATFORMS) {
        const std::string name = row.value("name", "");
        const std::string url = row.value("submission_url", "");
        if (!name.empty() && !url.empty()) catalogue.insert(name, url);
    }
    int count = 0;
    for (const auto& platform : profiles) {
        auto it = catalogue.find(platform->name);
        if (it == catalogue.end()) continue;
        if (qs(platform->submission_url).trimmed() == qs(*it)) continue;
        platform->submission_url = *it;
        ++count;
    }
    return count;
}

// ---------------------------------------------------- messages and dialogs

void MainApplication::_silent_popup(const QString& title, const QString& message,
                                    const QString& kind) {
    m_dialogs->notify(root, title, message, kind);
}

bool MainApplication::_ask_silent(const QString& title, const QString& message) {
    return m_dialogs->ask(root, title, message);
}

void MainApplication::_show_dialog(QWidget* dialog) {
    ui::show_dialog(dialog);
}

void MainApplication::_bind_right_click(QWidget* widget) {
    ui::bind_right_click(widget);
}

void MainApplication::_apply_right_click_to_all(QWidget* parent) {
    ui::apply_right_click_to_all(parent ? parent : root);
}

// ---------------------------------------------------------- the site queue

void MainApplication::refresh_site_tree() {
    if (backlinks_tab) backlinks_tab->refresh_site_tree();
}

void MainApplication::update_site_details() {
    if (backlinks_tab) backlinks_tab->update_site_details();
}

void MainApplication::_restore_selection() {
    if (backlinks_tab) backlinks_tab->_restore_selection();
}

std::optional<int> MainApplication::_selected_site_index() const {
    return backlinks_tab ? backlinks_tab->_selected_site_index() : std::nullopt;
}

void MainApplication::_append_profile_log(const QString& message) {
    if (backlinks_tab) backlinks_tab->_append_profile_log(message);
}

bool MainApplication::persist_sites(bool show_message) {
    Json list;
    {
        std::lock_guard lock(records_mutex);
        list = records_to_json(sites);
    }
    try {
        m_storage->save_sites(list);
    } catch (const StorageError& e) {
        _silent_popup("Save Failed", QString("The sites could not be saved.\n%1").arg(e.what()),
                      "error");
        return false;
    }
    if (!_save_config()) return false;
    if (show_message) _silent_popup("Sites Saved", "Backlink site data saved.");
    return true;
}

void MainApplication::_open_url_in_selected_browser(const QString& url) {
    // The first name is the browser's own; the others are where Linux
    // distributions install it.
    static const QMap<QString, QStringList> programs = {
        {"Chrome", {"chrome", "google-chrome", "google-chrome-stable"}},
        {"Edge", {"msedge", "microsoft-edge", "microsoft-edge-stable"}},
        {"Firefox", {"firefox", "firefox-esr"}},
    };
    // One argument and no shell, so "&" in a query string stays as it is.
    for (const QString& program : programs.value(browser_choice->get().trimmed())) {
        if (QProcess::startDetached(program, {url})) return;
    }
    const QUrl target = QUrl::fromUserInput(url);
    if (m_options.open_default_url) {
        m_options.open_default_url(target);
    } else {
        QDesktopServices::openUrl(target);
    }
}

// ---------------------------------------------------------------- saving

bool MainApplication::_save_config() {
    Json state;
    {
        std::lock_guard lock(records_mutex);
        Json progress = Json::object();
        progress["selected_site_index"] = selected_site_index;
        progress["current_progress_index"] = current_progress_index;
        auto it = app_config.find("app_settings");
        state = build_app_config(
            _stored_profile(), records_to_json(sites),
            overlay_on_loaded(app_config["seo"], _seo_snapshot()),
            overlay_on_loaded(app_config["progress"], progress),
            overlay_on_loaded(app_config["outreach"], _outreach_snapshot()),
            records_to_json(profiles),
            overlay_on_loaded(app_config["profiles_progress"], _profile_creation_snapshot()),
            website_profiles, it == app_config.end() ? Json() : *it);
    }
    try {
        m_storage->save_app_config(state);
        return true;
    } catch (const StorageError& e) {
        m_dialogs->notify(root, "Save Failed",
                          QString("Your changes could not be saved.\n%1").arg(e.what()), "error");
        return false;
    }
}

void MainApplication::on_close() {
    try {
        // Runs waiting on the user end first, so their records are final.
        shutdown_workers();
        // _save_config reports its own failure; the mirrors follow it.
        if (!_save_config()) return;
        Json sites_list;
        Json profiles_list;
        {
            std::lock_guard lock(records_mutex);
            sites_list = records_to_json(sites);
            profiles_list = records_to_json(profiles);
        }
        m_storage->save_profile(_stored_profile());
        m_storage->save_sites(sites_list);
        m_storage->save_profiles(profiles_list);
    } catch (const StorageError& e) {
        m_dialogs->message_box(root, Dialogs::Box::Critical, "Save Failed",
                               QString("Your data could not be saved, so the window stays open "
                                       "and nothing is lost.\n\n%1")
                                   .arg(e.what()));
        return;
    }
    if (root) {
        root->allow_close();
        root->close();  // WA_DeleteOnClose ends the event loop with the last window
    }
}

}  // namespace quorvik
