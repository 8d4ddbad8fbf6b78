#include "core/command_line.h"

#include <set>

#include "core/version.h"

namespace quorvik {

namespace {

constexpr const char* PROGRAM = "quorvik-link-builder";

std::string usage() {
    return std::string("Usage: ") + PROGRAM +
           " [OPTION]...\n"
           "Start " +
           APP_NAME +
           ", the desktop workbench for the backlinks, SEO pages,\n"
           "outreach e-mails and profiles of one brand website.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the name and version and exit\n"
           "\n"
           "The toolkit's own options, such as -platform NAME, -display DISPLAY,\n"
           "-style STYLE or -reverse, are accepted as well.\n";
}

// The toolkit's options, without their leading dash; it takes one or two.
const std::set<std::string>& options_with_value() {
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
const std::set<std::string>& options_with_equals() {
    static const std::set<std::string> names = {"style", "stylesheet", "qmljsdebugger", "dialogs",
                                                "fontengine"};
    return names;
}
const std::set<std::string>& flags() {
    static const std::set<std::string> names = {"reverse", "widgetcount", "sync",
                                                "nograb",  "dograb",      "testability"};
    return names;
}

CommandLineOutcome usage_error(const std::string& problem) {
    return {2, {}, std::string(PROGRAM) + ": " + problem + "\n" + usage()};
}

}  // namespace

CommandLineOutcome read_command_line(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") return {0, usage(), {}};
        if (arg == "-v" || arg == "--version")
            return {0, std::string(APP_NAME) + " " + APP_VERSION + "\n", {}};
        if (arg.size() < 2 || arg[0] != '-')
            return usage_error("unexpected argument '" + arg + "'");

        const std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        if (flags().count(name)) continue;
        if (options_with_value().count(name)) {
            if (i + 1 == args.size()) return usage_error("option '" + arg + "' needs a value");
            ++i;
            continue;
        }
        const auto eq = name.find('=');
        if (eq != std::string::npos && options_with_equals().count(name.substr(0, eq))) continue;
        return usage_error("unknown option '" + arg + "'");
    }
    return {};
}

}  // namespace quorvik
