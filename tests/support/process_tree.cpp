/*
 * Inspects the processes under this one by reading /proc on Linux. scan maps each pid to its
 * parent and state from /proc/<pid>/stat, and descendants walks that map outward from this
 * process. wait_for_no_descendants polls every 20 ms, reaping zombie children, until none live
 * remain or time runs out. become_subreaper makes orphaned descendants reparent here so they stay
 * in the tree.
 */
#include "support/process_tree.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <map>

#include "core/stale_files.h"

namespace quorvik::test {

namespace {

struct ProcInfo {
    pid_t ppid = 0;
    char state = '?';
};

std::map<pid_t, ProcInfo> scan() {
    std::map<pid_t, ProcInfo> all;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2) continue;
        all[pid] = ProcInfo{static_cast<pid_t>(fields[1].toInt()),
                            fields[0].isEmpty() ? '?' : fields[0].at(0)};
    }
    return all;
}

std::vector<pid_t> descendants(const std::map<pid_t, ProcInfo>& all, bool live_only) {
    std::vector<pid_t> found;
    std::vector<pid_t> frontier{::getpid()};
    while (!frontier.empty()) {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const auto& [pid, info] : all) {
            if (info.ppid != parent) continue;
            frontier.push_back(pid);
            // Zombies are still walked for their children but are not reported when live_only is
            // set.
            if (!live_only || info.state != 'Z') found.push_back(pid);
        }
    }
    return found;
}

}  // namespace

void become_subreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<pid_t> live_descendants() {
    return descendants(scan(), true);
}

std::vector<pid_t> live_children() {
    std::vector<pid_t> found;
    for (const auto& [pid, info] : scan()) {
        if (info.ppid == ::getpid() && info.state != 'Z') found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> wait_for_no_descendants(int ms) {
    const int step = 20;
    for (int waited = 0;; waited += step) {
        const auto all = scan();
        for (const auto& [pid, info] : all)
            if (info.ppid == ::getpid() && info.state == 'Z') ::waitpid(pid, nullptr, WNOHANG);
        const std::vector<pid_t> live = descendants(all, true);
        // On timeout the still-live list is returned; an empty list means all are gone.
        if (live.empty() || waited >= ms) return live;
        QThread::msleep(step);
    }
}

QStringList browser_profile_folders() {
    const QString pattern = QFileInfo(browser_profile_template(QDir::tempPath())).fileName();
    // The folder-name prefix before the XXXXXX placeholder, used to match profile folders in the
    // temp directory.
    const QString prefix = pattern.left(pattern.indexOf("XXXXXX"));
    return QDir(QDir::tempPath()).entryList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

}  // namespace quorvik::test
