/*
 * Runs the command-line check and schedule actions against one data folder without the password
 * key. Each action goes through in_folder, which refuses a folder with no state file and then
 * takes the folder lock. When another copy of the program holds the lock, the request is handed to
 * that window and its reply passed back; otherwise the work runs here under the lock. HeldState
 * loads the state file into shared site and profile records and writes them back through a
 * StateSaver, and run_check drives one LinkMonitor pass over them. The schedule setting lives
 * under "app_settings".
 */
#include "monitor/check_command.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "core/command_line.h"
#include "core/data_location.h"
#include "core/file_io.h"
#include "core/secrets.h"
#include "core/state_saver.h"
#include "core/storage.h"
#include "core/version.h"
#include "monitor/check_schedule.h"
#include "monitor/desktop_notice.h"
#include "monitor/hand_off.h"
#include "monitor/link_monitor.h"

namespace quorvik {

namespace {

// The check never asks for the key: protected values stay as stored.
class NoKeyStore : public KeyStore {
  public:
    std::optional<QByteArray> key() override { return std::nullopt; }
    QString last_error() const override { return "The check runs without the password key."; }
};

// Why the state file cannot be checked, or empty. A damaged file is left for
// the window, which sets it aside and tells the user.
QString unusable_state(const QString& config_file) {
    // If read_file or the bounded parser throws, its message, trimmed, becomes the reason.
    try {
        const QByteArray bytes = read_file(config_file);
        const Json value =
            parse_json_bounded(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!value.is_object()) return "it holds no settings";
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what()).trimmed();
    }
    return {};
}

}  // namespace

CommandOutput check_output(const CheckOutcome& outcome, bool json) {
    CommandOutput output;
    output.exit_status = outcome.exit_status();
    // The exit status comes from the outcome alone. Offline text goes to stderr in both modes,
    // beside the JSON when JSON is asked for.
    if (json) {
        output.out = check_json(outcome);
        if (outcome.offline) output.err = check_text(outcome);
    } else if (outcome.offline) {
        output.err = check_text(outcome);
    } else {
        output.out = check_text(outcome);
    }
    // A problem is added after the report text. The stopped notice is added only when no problem
    // already explains the end.
    if (!outcome.problem.isEmpty()) output.err += outcome.problem + "\n";
    if (outcome.stopped && outcome.problem.isEmpty())
        output.err += "The check was stopped; the sites checked so far were kept.\n";
    return output;
}

void announce_check(const CheckOutcome& outcome) {
    // Only lost or changed sites make notes. Nothing is sent while offline, or when
    // desktop_notice_for gives no notice.
    if (outcome.offline) return;
    std::vector<LinkChangeNote> notes;
    for (const CheckLine& line : outcome.lines)
        if (line.lost || line.changed) notes.push_back({line.site, line.reason, line.lost});
    if (const std::optional<DesktopNotice> notice = desktop_notice_for(notes))
        send_desktop_notice(*notice, APP_ICON_NAME, APP_DESKTOP_ID);
}

namespace {

// The state of a folder as a command holds it: loaded without the key, its
// records as the window holds them, written through the window's saver.
struct HeldState {
    std::unique_ptr<Storage> storage;
    Json state;  // with empty "sites" and "profiles": the records hold them
    // Shared pointers, so the pass and save work on the same records; load builds them from the
    // state's arrays.
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    std::vector<std::shared_ptr<ProfilePlatform>> profiles;

    // Why it cannot be loaded, or empty.
    QString load(const StoragePaths& paths) {
        // These checks come in this order so a missing file and a damaged one each get their own
        // message, and Storage is built only on a file that parses as an object.
        if (!QFileInfo(paths.CONFIG_FILE).isFile())
            return QString("No data folder at %1.").arg(QDir::toNativeSeparators(paths.DATA_DIR));
        if (const QString why = unusable_state(paths.CONFIG_FILE); !why.isEmpty())
            return QString("The state file %1 cannot be read (%2). Open the program to repair it.")
                .arg(QDir::toNativeSeparators(paths.CONFIG_FILE), why);
        try {
            storage = std::make_unique<Storage>(
                paths, std::make_shared<PasswordProtector>(std::make_shared<NoKeyStore>()));
            state = storage->load_app_config();
            for (const Json& entry : state["sites"])
                sites.push_back(std::make_shared<BacklinkSite>(BacklinkSite::from_dict(entry)));
            for (const Json& entry : state["profiles"])
                profiles.push_back(
                    std::make_shared<ProfilePlatform>(ProfilePlatform::from_dict(entry)));
        } catch (const std::exception& e) {
            return QString("The state file could not be read: %1").arg(e.what());
        }
        // Emptied only after every record was built; on an exception load returns before this
        // line. save puts the records into the snapshot itself.
        state["sites"] = Json::array();
        state["profiles"] = Json::array();
        return {};
    }

    // Why it could not be written, or empty.
    QString save() {
        StateSnapshot snapshot;
        snapshot.state = state;
        RecordCache cache;
        // The snapshot takes its sites and profiles from the records, not from state, whose arrays
        // load emptied.
        snapshot.sites = cache.take(sites);
        snapshot.profiles = cache.take(profiles);
        snapshot.mirrors = SITES_MIRROR;
        Storage& to = *storage;
        // The saver writes through a reference to storage, which outlives it in this frame.
        // wait_idle blocks until the one request is written and reports its error, if any.
        StateSaver saver([&to](const StateSnapshot& s) { return to.write_state(s); }, [] {});
        saver.request(std::move(snapshot));
        const SaveOutcome saved = saver.wait_idle();
        return saved.error ? QString::fromStdString(*saved.error) : QString();
    }
};

}  // namespace

CommandOutput run_check(const CheckRequest& request, std::shared_ptr<std::atomic_bool> stop) {
    CommandOutput output;
    // Stays FAILED until the pass produces an outcome; only check_output sets another status.
    output.exit_status = exit_status::FAILED;
    HeldState held;
    if (const QString why = held.load(StoragePaths::of_data_dir(request.data_dir));
        !why.isEmpty()) {
        output.err = why + "\n";
        return output;
    }
    const auto clock = [] { return QDateTime::currentDateTime(); };
    PassInput in;
    in.sites = sites_to_check(held.sites);
    in.records_mutex = std::make_shared<std::mutex>();
    const Json brand = held.state["profile"];
    // The brand profile is copied once, so every call during the pass returns the same value.
    in.brand = [brand] { return brand; };
    in.clock = clock;
    in.scope = PassScope::all;
    in.origin = request.scheduled ? PassOrigin::schedule : PassOrigin::command_line;
    in.fetch = request.fetch;
    in.fetch.cancel = std::move(stop);
    in.hold_until_reached = true;
    if (verify_in_browser_setting(held.state)) in.second_look = BrowserCheckOptions{};

    CheckOutcome outcome;
    try {
        LinkMonitor monitor(held.storage->paths().DATA_DIR, clock);
        // Health is read before the pass runs, so check_outcome can compare it with the result.
        const std::vector<Health> before = health_before(monitor.path(), in);
        outcome = check_outcome(monitor.run(in), before);
    } catch (const std::exception& e) {
        output.err = QString("The check could not run: %1\n").arg(e.what());
        return output;
    }
    // Nothing is written for an offline pass or one that checked no sites. A failed save becomes
    // the outcome's problem, which also keeps the desktop notice from being sent.
    if (!outcome.offline && outcome.sites > 0) {
        if (const QString why = held.save(); !why.isEmpty())
            outcome.problem = "The results could not be saved: " + why;
    }
    if (request.notify && outcome.problem.isEmpty()) announce_check(outcome);
    return check_output(outcome, request.json);
}

namespace {

// Runs `locally` with the folder locked; while a window holds the folder,
// hands `ask` to that window instead.
CommandOutput in_folder(const QString& data_dir, const HandOffRequest& ask,
                        const std::function<bool()>& signalled,
                        const std::function<CommandOutput()>& locally) {
    CommandOutput output;
    output.exit_status = exit_status::FAILED;
    const QString dir = QDir::toNativeSeparators(data_dir);
    // Nothing is made where there is no data: not even the lock file.
    if (!QFileInfo(StoragePaths::of_data_dir(data_dir).CONFIG_FILE).isFile()) {
        output.err = QString("No data folder at %1.\n").arg(dir);
        return output;
    }
    DataFolderLock lock(data_dir, DataFolderLock::OfDataDir{});
    // Taken falls through to run locally, with the lock object still in scope for the whole call.
    switch (lock.try_lock()) {
        case DataFolderLock::Outcome::Unusable:
            output.err =
                QString("The data folder %1 cannot be locked: %2\n").arg(dir, lock.problem());
            return output;
        case DataFolderLock::Outcome::Held: {
            // A reply from the holding window is passed back as it is. Without one, the message
            // tells a signal apart from a window that did not answer.
            if (const std::optional<HandOffReply> reply = hand_off(data_dir, ask, signalled))
                return {reply->exit_status, reply->out, reply->err};
            output.err = signalled && signalled()
                             ? QString("Stopped.\n")
                             : QString(
                                   "The data folder %1 is in use by a copy of the program "
                                   "that does not answer.\n")
                                   .arg(dir);
            return output;
        }
        case DataFolderLock::Outcome::Taken:
            break;
    }
    return locally();
}

}  // namespace

CommandOutput check_command(const CheckRequest& request, const std::function<bool()>& signalled) {
    HandOffRequest ask;
    ask.action = HandOffRequest::Action::check;
    ask.json = request.json;
    ask.notify = request.notify;
    ask.scheduled = request.scheduled;
    return in_folder(request.data_dir, ask, signalled, [&] {
        auto stop = std::make_shared<std::atomic_bool>(false);
        std::atomic_bool done{false};
        // A signal may come in any event loop the pass runs; this sees it at once.
        std::thread watch([&] {
            // Polls every 20 ms and only ever sets stop to true. stop is the fetch cancel flag of
            // the pass, so the fetches see it.
            while (!done.load()) {
                if (signalled && signalled()) stop->store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        CommandOutput output = run_check(request, stop);
        // done is set only after run_check returns, so the watcher covers the whole pass and join
        // ends it within one sleep.
        done.store(true);
        watch.join();
        return output;
    });
}

ScheduleChange apply_check_schedule(CheckScheduler& scheduler, CheckSchedule schedule,
                                    const QString& data_dir) {
    const ScheduleOutcome outcome = scheduler.apply(schedule, data_dir);
    ScheduleChange change;
    change.no_user_manager = outcome.no_user_manager;
    // A system without a user service manager still counts as success. The message goes to stdout
    // on success and to stderr otherwise.
    change.output.exit_status =
        outcome.ok || outcome.no_user_manager ? exit_status::OK : exit_status::FAILED;
    (change.output.exit_status == exit_status::OK ? change.output.out : change.output.err) =
        outcome.message + "\n";
    return change;
}

CommandOutput schedule_command(const ScheduleRequest& request) {
    HandOffRequest ask;
    ask.action = HandOffRequest::Action::schedule;
    ask.schedule = schedule_text(request.schedule);
    // No signal function is passed, so a held folder that gives no reply is always reported as not
    // answering.
    return in_folder(request.data_dir, ask, {}, [&] {
        HeldState held;
        if (const QString why = held.load(StoragePaths::of_data_dir(request.data_dir));
            !why.isEmpty())
            return CommandOutput{exit_status::FAILED, {}, why + "\n"};
        // The setting is saved before the scheduler runs, so a failed save leaves the timer as it
        // was.
        store_check_schedule(held.state, request.schedule);
        if (const QString why = held.save(); !why.isEmpty())
            return CommandOutput{
                exit_status::FAILED, {}, "The setting could not be saved: " + why + "\n"};
        CheckScheduler scheduler(request.unit_dir, request.program_path, request.runner);
        return apply_check_schedule(scheduler, request.schedule, request.data_dir).output;
    });
}

CheckSchedule stored_check_schedule(const Json& app_config) {
    const auto settings = app_config.find("app_settings");
    // A missing or non-object app_settings, a missing or non-string value, and text that
    // schedule_from_text does not accept all give off.
    if (settings == app_config.end() || !settings->is_object()) return CheckSchedule::off;
    const auto value = settings->find(CHECK_SCHEDULE_KEY);
    if (value == settings->end() || !value->is_string()) return CheckSchedule::off;
    return schedule_from_text(qs(value->get<std::string>())).value_or(CheckSchedule::off);
}

void store_check_schedule(Json& app_config, CheckSchedule schedule) {
    Json& settings = app_config["app_settings"];
    // A non-object app_settings is replaced by an empty object before the key is set, and whatever
    // it held is lost.
    if (!settings.is_object()) settings = Json::object();
    settings[CHECK_SCHEDULE_KEY] = ss(schedule_text(schedule));
}

}  // namespace quorvik
