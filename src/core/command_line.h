#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvik {

// What the command line asks for, read before the toolkit starts, so that
// --version and --help need no display, no lock and no data folder.
struct CommandLineOutcome {
    std::optional<int> exit_status;  // set when the program ends at once
    std::string out;                 // for standard output
    std::string err;                 // for standard error
};

// `args` is argv without the program name. The toolkit's own options (-platform,
// -display, -session, -style, ... with their values) pass; any other option,
// or an argument, is a usage error with status 2.
CommandLineOutcome read_command_line(const std::vector<std::string>& args);

}  // namespace quorvik
