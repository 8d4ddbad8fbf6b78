/*
 * Helpers shared by the real-browser test suites: launch options for one engine, routes that serve
 * each fixture page under its file name, and a report of descendant processes still alive after a
 * grace period, one line per process with its pid and command line.
 */
#include "automation/browser_fixture.h"

#include <QDir>
#include <QFile>

#include "support/temp_dirs.h"

namespace quorvik::test {

browser::LaunchOptions test_launch_options(browser::BrowserKind kind) {
    browser::LaunchOptions options;
    options.kind = kind;
    options.isolate_network = true;
    options.launch_timeout_ms = 90000;  // a cold start on a busy machine
    return options;
}

void serve_fixture_pages(TestHttpServer& server) {
    const QDir dir(fixture_path("browser"));
    for (const QString& name : dir.entryList({"*.html"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        // A page that cannot be opened is skipped, so one unreadable fixture does not stop the
        // others from being served.
        if (!file.open(QIODevice::ReadOnly)) continue;
        server.route("/" + name, HttpResponse::html(file.readAll()));
    }
}

std::string leftover_processes(int grace_ms) {
    std::string text;
    for (const pid_t pid : wait_for_no_descendants(grace_ms)) {
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        QByteArray line;
        if (cmdline.open(QIODevice::ReadOnly)) line = cmdline.readAll().replace('\0', ' ');
        text += std::to_string(pid) + ": " + line.left(160).toStdString() + "\n";
    }
    return text;
}

}  // namespace quorvik::test
