#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvik {

// What the program was started to do.
enum class CommandMode {
    window,    // the window (the default)
    check,     // --check: one link check, then exit
    schedule,  // --schedule daily|weekly|off
    report,    // --report FILE
};

// The options read from the command line. The toolkit's own options are not
// kept here: QApplication reads them from argv itself.
struct CommandLine {
    CommandMode mode = CommandMode::window;
    // The folder that holds config.json; empty for the default folder.
    std::string data_dir;
    bool json = false;       // --check: JSON lines on standard output
    bool notify = false;     // --check: a desktop notification of losses
    bool scheduled = false;  // --check: started by the timer
    std::string schedule;    // daily, weekly or off
    std::string report_file;
    std::string report_period = "90d";  // 30d, 90d, 12m or all
    // The program's own options as given, for a restart of the window.
    std::vector<std::string> own_args;
};

// What the command line asks for, read before the toolkit starts, so that
// --version and --help need no display, no lock and no data folder.
struct CommandLineOutcome {
    std::optional<int> exit_status;  // set when the program ends at once
    std::string out;                 // for standard output
    std::string err;                 // for standard error
    CommandLine command;             // when the program goes on
};

// `args` is argv without the program name. The toolkit's own options (-platform,
// -display, -session, -style, ... with their values) pass; any other option,
// or an argument, is a usage error with status 2.
CommandLineOutcome read_command_line(const std::vector<std::string>& args);

// The exit statuses of --check, --schedule and --report.
namespace exit_status {
constexpr int OK = 0;
constexpr int FAILED = 1;
constexpr int USAGE = 2;
constexpr int LINKS_LOST = 3;
constexpr int OFFLINE = 75;  // EX_TEMPFAIL: the timer tries again later
}  // namespace exit_status

}  // namespace quorvik
