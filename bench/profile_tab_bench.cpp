// The Profile Creation tab with 1,000 platforms and 10,000 sites loaded: a
// refresh of the platform list, and the main thread's work for a selection
// change (details and content; the state-file write is left out).
//   build/bench/profile_tab_bench --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/main_application.h"
#include "app/profiles/profile_content_panel.h"
#include "app/profiles/profile_creation_tab.h"
#include "core/secrets.h"
#include "silent_dialogs.h"

using namespace quorvik;

namespace {

using bench::SilentDialogs;

// Builds the load once: a temporary base folder whose config holds 10,000 sites and 1,000
// platforms, the main application started on it with silent dialogs and no splash, its window
// shown on tab 3, then pending events run before any timing.
struct Loaded {
    // Declared before app, so app is destroyed before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<MainApplication> app;

    Loaded() {
        Json c = Json::object();
        c["profile"] = Json{{"site_name", "Acme"}, {"site_url", "https://acme.test"}};
        Json sites = Json::array();
        for (int i = 0; i < 10000; ++i) {
            const std::string n = std::to_string(i);
            // Site i is Verified when i % 3 is 0 (0, 3, 6, ...) and Queued otherwise.
            sites.push_back(Json{{"name", "Site " + n},
                                 {"signup_url", "https://s" + n + ".test/join"},
                                 {"status", i % 3 ? "Queued" : "Verified"}});
        }
        Json profiles = Json::array();
        for (int i = 0; i < 1000; ++i) {
            const std::string n = std::to_string(i);
            // Every fourth platform (0, 4, 8, ...) is completed.
            profiles.push_back(Json{{"name", "Platform " + n},
                                    {"platform_url", "https://p" + n + ".test"},
                                    {"submission_url", "https://p" + n + ".test/join"},
                                    {"completed", i % 4 == 0},
                                    {"notes", "Some notes for platform " + n}});
        }
        c["sites"] = sites;
        c["profiles"] = profiles;
        c["profiles_progress"] = Json{{"selected_platform_index", 500}};
        // The config goes in app/data under the base_dir set below.
        QDir().mkpath(dir.path() + "/app/data");
        QFile f(dir.path() + "/app/data/config.json");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(c.dump()));
        f.close();
        AppOptions o;
        o.base_dir = dir.path() + "/app";
        o.resource_dir = o.base_dir;
        o.dialogs = std::make_shared<SilentDialogs>();
        o.key_store = std::make_shared<FileKeyStore>(dir.path() + "/key");
        o.allow_splash = false;
        app = std::make_unique<MainApplication>(o);
        app->window()->show();
        app->tabview()->setCurrentIndex(3);
        QApplication::processEvents();
    }
};

// Built on first use, after main has created QApplication; main resets app before returning so the
// application is torn down while QApplication still exists.
Loaded& loaded() {
    static Loaded l;
    return l;
}

void BM_RefreshPlatformList(benchmark::State& state) {
    ProfileCreationTab& t = loaded().app->profile_creation_tab();
    for (auto _ : state) {
        t.refresh_profile_platforms_tree();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshPlatformList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectionChange(benchmark::State& state) {
    MainApplication& m = *loaded().app;
    ProfileCreationTab& t = m.profile_creation_tab();
    // The tree is found by object name under the tab at index 3, the tab shown at load.
    QTreeWidget* tree = m.tabview()->widget(3)->findChild<QTreeWidget*>("profile_platforms_tree");
    int i = 0;
    for (auto _ : state) {
        // Steps of 137 modulo 1000 visit all 1,000 platforms before repeating, since 137 and 1000
        // share no factor: 137, 274, ..., 959, 96.
        i = (i + 137) % 1000;
        {
            // Signals are blocked while the current item changes, so the tab's own handler, which
            // also saves, does not run; its other steps follow by hand.
            const QSignalBlocker block(tree);
            tree->setCurrentItem(tree->topLevelItem(i));
        }
        // What the selection handler does besides saving.
        m.state().selected_platform_index = i;
        t.update_profile_details();
        t.content().generate_profile_content_for_selected_platform();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    loaded().app.reset();
    return 0;
}
