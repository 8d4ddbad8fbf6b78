/*
 * Removes what killed runs left behind: the temporary files of interrupted saves in the data
 * folder, and browser profile folders in the temp folder whose name carries the id of a process
 * that is no longer running. browser_profile_template makes the names that
 * remove_stale_browser_profiles later matches, so the prefix and the pattern must stay in step.
 * Both functions count only entries actually removed.
 */
#include "core/stale_files.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <cerrno>

namespace quorvik {

namespace {

constexpr const char* BROWSER_PREFIX = "quorvik-browser-";

// Signal 0 sends nothing and only checks that the process exists. EPERM means it exists but
// belongs to another user, so it still counts as alive.
bool process_alive(qint64 pid) {
    if (pid <= 0) return true;  // unknown owner: never removed
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

// For example, "/tmp/quorvik-browser-4242-XXXXXX"; the six X's match the six characters the
// removal pattern expects.
QString browser_profile_template(const QString& temp_dir) {
    return QString("%1/%2%3-XXXXXX").arg(temp_dir, BROWSER_PREFIX).arg(::getpid());
}

// Only exact names are touched: for example "sites.json.a1B2c3" matches, while "sites.json.bak"
// and "sites.json" do not. A file that fails to be removed is not counted.
int remove_stale_save_files(const QString& data_dir) {
    // The names QSaveFile gives its temporary file: the target plus six characters.
    static const QRegularExpression temp_name(R"(^(config|sites|profile)\.json\.[A-Za-z0-9]{6}$)");
    int removed = 0;
    const QDir dir(data_dir);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (temp_name.match(name).hasMatch() && QFile::remove(dir.filePath(name))) ++removed;
    }
    return removed;
}

int remove_stale_browser_profiles(const QString& temp_dir) {
    static const QRegularExpression owned(
        QString(R"(^%1(\d+)-[A-Za-z0-9]{6}$)").arg(BROWSER_PREFIX));
    int removed = 0;
    const QDir dir(temp_dir);
    // The name filter only narrows the listing; the pattern then requires a number and six
    // trailing characters.
    for (const QString& name : dir.entryList({QString(BROWSER_PREFIX) + "*"}, QDir::Dirs)) {
        const auto match = owned.match(name);
        if (!match.hasMatch()) continue;
        // A number too large for toLongLong, or 0, comes back as 0, which process_alive treats as
        // alive, so that folder is kept.
        if (process_alive(match.captured(1).toLongLong())) continue;
        QDir folder(dir.filePath(name));
        // Only our own folders, and never through a link.
        if (QFileInfo(folder.path()).isSymLink()) continue;
        if (folder.removeRecursively()) ++removed;
    }
    return removed;
}

}  // namespace quorvik
