/*
 * Reads the arguments, without the program name, in one pass before the toolkit starts. Help and
 * version end at once with status 0. The program's own options are recorded into CommandLine and
 * also copied to own_args as given. The toolkit's options are recognised and skipped along with
 * their values, and anything else is a usage error with status 2. After the pass,
 * check_combination rejects options given without the action they belong to. set_mode lets each
 * command line choose at most one action.
 */
#include "core/command_line.h"

#include <set>

#include "core/version.h"

namespace quorvik {

namespace {

// Used both in the usage text and as the prefix of every error message.
constexpr const char* PROGRAM = "quorvik-link-builder";

std::string usage() {
    return std::string("Usage: ") + PROGRAM +
           " [OPTION]...\n"
           "Start " +
           APP_NAME +
           ", the desktop workbench for the backlinks, SEO pages,\n"
           "outreach e-mails and profiles of one brand website.\n"
           "\n"
           "\n"
           "      --data-dir DIR     use the data folder DIR (the folder that holds\n"
           "                         config.json) instead of the default one\n"
           "      --check            check every submitted backlink page once and exit;\n"
           "                         with the window open, the window runs the check\n"
           "      --json             with --check: one JSON object a line on standard output\n"
           "      --notify           with --check: announce lost and changed links on the\n"
           "                         desktop\n"
           "      --schedule WHEN    check the links automatically: daily, weekly or off\n"
           "      --report FILE      write a report of the links to FILE (.pdf or .html)\n"
           "      --period PERIOD    with --report: 30d, 90d (the default), 12m or all\n"
           "  -h, --help             show this help and exit\n"
           "  -v, --version          show the name and version and exit\n"
           "\n"
           "Exit status of --check: 0 no link was lost, 3 a link was lost in this check,\n"
           "75 no page could be reached (the network may be down), 1 the check could\n"
           "not run, 2 a usage error. A schedule runs through a systemd user timer;\n"
           "see it with: systemctl --user list-timers\n"
           "\n"
           "The toolkit's own options, such as -platform NAME, -display DISPLAY,\n"
           "-style STYLE or -reverse, are accepted as well.\n";
}

// The toolkit's options, without their leading dash; it takes one or two.
const std::set<std::string>& options_with_value() {
    // Each of these consumes the next argument as its value. They are matched with one or two
    // leading dashes, so "-platform" and "--platform" are both taken.
    static const std::set<std::string> names = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "qwindowicon",
                                                "qwindowtitle",
                                                "session",
                                                "display",
                                                "geometry",
                                                "title",
                                                "icon",
                                                "name",
                                                "style",
                                                "stylesheet"};
    return names;
}
// Only the "name=value" form is accepted for these, e.g. "-style=fusion". "style" and "stylesheet"
// are also in the set above, so both forms work for them.
const std::set<std::string>& options_with_equals() {
    static const std::set<std::string> names = {"style", "stylesheet", "qmljsdebugger", "dialogs",
                                                "fontengine"};
    return names;
}
// Toolkit flags without a value; they are skipped.
const std::set<std::string>& flags() {
    static const std::set<std::string> names = {"reverse", "widgetcount", "sync",
                                                "nograb",  "dograb",      "testability"};
    return names;
}

// Status 2, with the message and the whole usage text on standard error and nothing on standard
// output.
CommandLineOutcome usage_error(const std::string& problem) {
    return {2, {}, std::string(PROGRAM) + ": " + problem + "\n" + usage(), {}};
}

// The program's own options that take a value, with either "--name VALUE"
// or "--name=VALUE".
const std::set<std::string>& own_options_with_value() {
    static const std::set<std::string> names = {"--data-dir", "--schedule", "--report", "--period"};
    return names;
}
const std::set<std::string>& own_flags() {
    // "--scheduled" is accepted but not listed in the usage text.
    static const std::set<std::string> names = {"--check", "--json", "--notify", "--scheduled"};
    return names;
}

// Keeps one of the program's own options; an error text, or empty.
std::string take_own(CommandLine& line, const std::string& name, const std::string& value) {
    // The window mode means no action has been chosen yet. Repeating the same action is allowed,
    // but a second, different one fails: "--check --report a.pdf" is refused at "--report".
    auto set_mode = [&line, &name](CommandMode mode) -> std::string {
        if (line.mode != CommandMode::window && line.mode != mode)
            return "option '" + name + "' cannot be combined with another action";
        line.mode = mode;
        return {};
    };
    if (name == "--data-dir") {
        // Catches both "--data-dir=" and an empty following argument.
        if (value.empty()) return "option '--data-dir' needs a folder";
        line.data_dir = value;
    } else if (name == "--check") {
        return set_mode(CommandMode::check);
    } else if (name == "--json") {
        line.json = true;
    } else if (name == "--notify") {
        line.notify = true;
    } else if (name == "--scheduled") {
        line.scheduled = true;
    } else if (name == "--schedule") {
        // The value is checked before the mode is set, so a bad schedule reports the value and not
        // a conflict.
        if (value != "daily" && value != "weekly" && value != "off")
            return "'" + value + "' is not a schedule; use daily, weekly or off";
        line.schedule = value;
        return set_mode(CommandMode::schedule);
    } else if (name == "--report") {
        if (value.empty()) return "option '--report' needs a file name";
        line.report_file = value;
        return set_mode(CommandMode::report);
    } else if (name == "--period") {
        if (value != "30d" && value != "90d" && value != "12m" && value != "all")
            return "'" + value + "' is not a period; use 30d, 90d, 12m or all";
        // The period chooses no action; check_combination later requires --report.
        line.report_period = value;
    }
    return {};
}

// Options that belong to one action only.
std::string check_combination(const CommandLine& line, const std::set<std::string>& given) {
    // Checked after every argument is read, so the order is free: "--json --check" is accepted.
    for (const char* name : {"--json", "--notify", "--scheduled"}) {
        if (given.count(name) && line.mode != CommandMode::check)
            return std::string("option '") + name + "' needs --check";
    }
    if (given.count("--period") && line.mode != CommandMode::report)
        return "option '--period' needs --report";
    return {};
}

}  // namespace

CommandLineOutcome read_command_line(const std::vector<std::string>& args) {
    CommandLineOutcome outcome;
    CommandLine& line = outcome.command;
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help and version win over arguments that come later, but an invalid argument before them
        // has already ended the loop with an error.
        if (arg == "-h" || arg == "--help") return {0, usage(), {}, {}};
        if (arg == "-v" || arg == "--version")
            return {0, std::string(APP_NAME) + " " + APP_VERSION + "\n", {}, {}};
        // A lone "-" or an argument without a leading dash is refused.
        if (arg.size() < 2 || arg[0] != '-')
            return usage_error("unexpected argument '" + arg + "'");

        const auto own_eq = arg.find('=');
        const std::string own_name = arg.substr(0, own_eq);
        // Own flags must match exactly, so "--check=1" is not taken as a flag and later fails as
        // an unknown option. Own value options are matched on the text before '='.
        if (own_flags().count(arg) || own_options_with_value().count(own_name)) {
            std::string value;
            if (own_options_with_value().count(own_name)) {
                if (own_eq != std::string::npos) {
                    value = arg.substr(own_eq + 1);
                    // "--name=VALUE" is kept as one argument and the split form as two, so
                    // own_args repeats the options as they were typed.
                    line.own_args.push_back(arg);
                } else {
                    // The next argument is taken as the value whatever it looks like, so
                    // "--data-dir --check" sets the folder to "--check".
                    if (i + 1 == args.size())
                        return usage_error("option '" + arg + "' needs a value");
                    value = args[++i];
                    line.own_args.insert(line.own_args.end(), {arg, value});
                }
            } else {
                line.own_args.push_back(arg);
            }
            // Only the name goes into `given`, for check_combination.
            given.insert(own_name);
            if (const std::string problem = take_own(line, own_name, value); !problem.empty())
                return usage_error(problem);
            continue;
        }

        // Strips one or two dashes. A single-dash form of an own option such as "-check" reaches
        // here and is refused as unknown.
        const std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        if (flags().count(name)) continue;
        if (options_with_value().count(name)) {
            if (i + 1 == args.size()) return usage_error("option '" + arg + "' needs a value");
            ++i;
            continue;
        }
        const auto eq = name.find('=');
        // "-style=fusion" passes, but "-platform=xcb" does not, since "platform" is only in the
        // set that takes a separate value.
        if (eq != std::string::npos && options_with_equals().count(name.substr(0, eq))) continue;
        return usage_error("unknown option '" + arg + "'");
    }
    if (const std::string problem = check_combination(line, given); !problem.empty())
        return usage_error(problem);
    return outcome;
}

}  // namespace quorvik
