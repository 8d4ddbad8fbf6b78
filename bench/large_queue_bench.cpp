// A queue of 10,000 sites and 1,000 platforms: medians of the wall time until
// the window is shown, the main thread's time for a selection change and for a
// one-site edit (save request included), a full save and the close; then the
// peak resident memory of the process beside the state file's size.
//   build/bench/large_queue_bench [repetitions]
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "app/backlinks/backlinks_tab.h"
#include "app/main_application.h"
#include "app/shell/main_window.h"
#include "core/secrets.h"
#include "core/storage.h"
#include "silent_dialogs.h"
#if __has_include("support/live_savers.h")
#include "support/live_savers.h"
#elif __has_include("core/state_saver.h")
#include "core/state_saver.h"
#endif

using namespace quorvik;

namespace {

using bench::SilentDialogs;

void write_state(const QString& data_dir) {
    Json c = Json::object();
    c["profile"] = Json{{"site_name", "Acme"}, {"site_url", "https://acme.test"}};
    Json sites = Json::array();
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        sites.push_back(Json{{"name", "Site " + n},
                             {"signup_url", "https://s" + n + ".test/join?ref=acme&step=1"},
                             {"profile_url", "https://s" + n + ".test/u/acme"},
                             {"status", i % 3 ? "Queued" : "Verified"},
                             {"platform_type", "Directory"},
                             {"tags", "local, business, listing"},
                             {"notes", "Notes for site " + n + ": check the listing rules."},
                             {"last_result", "Waiting for the first run."}});
    }
    Json profiles = Json::array();
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        profiles.push_back(Json{{"name", "Platform " + n},
                                {"platform_url", "https://p" + n + ".test"},
                                {"submission_url", "https://p" + n + ".test/join"},
                                {"completed", i % 4 == 0},
                                {"notes", "Some notes for platform " + n}});
    }
    c["sites"] = sites;
    c["profiles"] = profiles;
    c["progress"] = Json{{"selected_site_index", 5000}};
    QDir().mkpath(data_dir);
    QFile f(data_dir + "/config.json");
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(c.dump(2)));
}

std::unique_ptr<MainApplication> start(const QString& base, double* shown_ms) {
    AppOptions o;
    o.base_dir = base;
    o.resource_dir = base;
    o.dialogs = std::make_shared<SilentDialogs>();
    o.key_store = std::make_shared<FileKeyStore>(base + "/key");
    o.allow_splash = false;
    QElapsedTimer t;
    t.start();
    auto app = std::make_unique<MainApplication>(o);
    app->window()->show();
    QApplication::processEvents();
    if (shown_ms) *shown_ms = t.nsecsElapsed() / 1e6;
    return app;
}

// A full save, waited for. Builds with a saver thread write through it; older
// builds write on the main thread inside _save_config.
template <typename App>
void full_save(App& app) {
    if constexpr (requires { app.save_now(0u); }) {
        app.save_now(0u);
    } else {
        app._save_config();
    }
}

// Lets a saver thread finish, outside the measured time. A baseline tree
// without the test helper has the wait in StateSaver.
template <typename App>
void let_saves_end(App&) {
#if __has_include("support/live_savers.h")
    test::wait_all_idle();
#elif __has_include("core/state_saver.h")
    StateSaver::wait_all_idle();
#endif
}

// Runs queued work (timers due now, posted events) so a request's cost counts.
void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

// CPU time of the calling thread: what the main thread spent, without the
// time it waited for a core that other processes held.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString base = dir.path() + "/app";
    // Made in a child, so the peak below is the program's own.
    if (const pid_t child = fork(); child == 0) {
        write_state(base + "/data");
        // Into the program's own file form, so every start reads the same file.
        Storage storage(
            StoragePaths::under(base),
            std::make_shared<PasswordProtector>(std::make_shared<FileKeyStore>(base + "/key")));
        storage.save_app_config(storage.load_app_config());
        _exit(0);
    } else {
        waitpid(child, nullptr, 0);
    }
    QApplication qapp(argc, argv);
    const long before_kib = peak_kib();

    // LARGE_QUEUE_ONLY_CLICKS=1 skips the starts, for a profiler on the clicks.
    const bool only_clicks = qEnvironmentVariableIsSet("LARGE_QUEUE_ONLY_CLICKS");
    // Start-up and close, each on a fresh window over the same files.
    std::vector<double> shown, closed;
    for (int r = 0; r < (only_clicks ? 0 : reps); ++r) {
        double ms = 0;
        auto app = start(base, &ms);
        shown.push_back(ms);
        QElapsedTimer t;
        t.start();
        app->on_close();
        settle();
        closed.push_back(t.nsecsElapsed() / 1e6);
        app.reset();
        settle();
    }
    const qint64 state_bytes = QFileInfo(base + "/data/config.json").size();

    auto app = start(base, nullptr);
    BacklinksTab& tab = app->backlinks_tab();
    auto* tree = app->tabview()->widget(0)->findChild<QTreeWidget*>("site_tree");
    std::vector<double> select, edit, save, select_cpu, edit_cpu;
    const int loops = only_clicks ? 200 : std::max(reps, 9);
    for (int r = 0; r < loops; ++r) {
        QElapsedTimer t;
        t.start();
        const double cpu = thread_cpu_ms();
        tree->setCurrentItem(tree->topLevelItem((r * 1373) % 10000));
        settle();
        select.push_back(t.nsecsElapsed() / 1e6);
        select_cpu.push_back(thread_cpu_ms() - cpu);
        let_saves_end(*app);
    }
    for (int r = 0; r < loops; ++r) {
        tree->setCurrentItem(tree->topLevelItem((r * 911) % 10000));
        settle();
        let_saves_end(*app);
        QElapsedTimer t;
        t.start();
        const double cpu = thread_cpu_ms();
        tab.skip_selected_site();
        settle();
        edit.push_back(t.nsecsElapsed() / 1e6);
        edit_cpu.push_back(thread_cpu_ms() - cpu);
        let_saves_end(*app);
    }
    for (int r = 0; r < loops; ++r) {
        QElapsedTimer t;
        t.start();
        full_save(*app);
        save.push_back(t.nsecsElapsed() / 1e6);
    }
    app->on_close();
    settle();
    app.reset();

    std::printf("state file            %.1f MB\n", state_bytes / 1e6);
    std::printf("window shown          %8.1f ms\n", median(shown));
    std::printf("selection change      %8.1f ms (main thread CPU %.1f ms)\n", median(select),
                median(select_cpu));
    std::printf("one-site edit         %8.1f ms (main thread CPU %.1f ms)\n", median(edit),
                median(edit_cpu));
    std::printf("full save             %8.1f ms\n", median(save));
    std::printf("close                 %8.1f ms\n", median(closed));
    std::printf("peak memory           %8.1f MB (%.1fx the state file; %.1f MB before start)\n",
                peak_kib() / 1024.0, peak_kib() * 1024.0 / double(state_bytes),
                before_kib / 1024.0);
    return 0;
}
