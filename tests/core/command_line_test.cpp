#include "core/command_line.h"

#include <gtest/gtest.h>

#include "core/version.h"

using namespace quorvik;

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const std::string version = std::string(APP_NAME) + " " + APP_VERSION + "\n";
    for (const char* arg : {"--version", "-v"}) {
        const CommandLineOutcome got = read_command_line({arg});
        EXPECT_EQ(got.exit_status, 0) << arg;
        EXPECT_EQ(got.out, version) << arg;
        EXPECT_EQ(got.err, "") << arg;
    }
    for (const char* arg : {"--help", "-h"}) {
        const CommandLineOutcome got = read_command_line({"-platform", "xcb", arg, "--bogus"});
        EXPECT_EQ(got.exit_status, 0) << arg;
        EXPECT_EQ(got.out.rfind("Usage: quorvik-link-builder [OPTION]...\n", 0), 0u) << got.out;
        EXPECT_NE(got.out.find("--version"), std::string::npos);
        EXPECT_EQ(got.err, "") << arg;
    }
}

TEST(CommandLine, ToolkitOptionsPassAndAnythingElseIsAUsageError) {
    using Args = std::vector<std::string>;
    const Args passing[] = {
        {},
        {"-platform", "offscreen"},
        {"--platform", "xcb", "-reverse"},
        {"-session", "10d2f3a", "-display", ":1"},
        {"-style=Fusion", "-stylesheet", "dark.qss", "-qwindowgeometry", "800x600+0+0"},
        {"-qwindowtitle", "--version"},  // a value, not an option
        {"-name", "qlb", "-widgetcount", "-qmljsdebugger=port:3768"},
    };
    for (const Args& args : passing) {
        const CommandLineOutcome got = read_command_line(args);
        EXPECT_FALSE(got.exit_status.has_value()) << got.err;
        EXPECT_EQ(got.out + got.err, "");
    }

    struct Case {
        Args args;
        std::string first_line;
    };
    const Case failing[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-platform", "xcb", "-x"}, "unknown option '-x'"},
        {{"-platform=xcb"}, "unknown option '-platform=xcb'"},
        {{"--"}, "unknown option '--'"},
        {{"notes.txt"}, "unexpected argument 'notes.txt'"},
        {{"-"}, "unexpected argument '-'"},
        {{"-reverse", "-display"}, "option '-display' needs a value"},
    };
    for (const Case& c : failing) {
        const CommandLineOutcome got = read_command_line(c.args);
        EXPECT_EQ(got.exit_status, 2) << c.first_line;
        EXPECT_EQ(got.out, "") << c.first_line;
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), "quorvik-link-builder: " + c.first_line);
        EXPECT_NE(got.err.find("Usage: quorvik-link-builder"), std::string::npos);
    }
}

TEST(CommandLine, OwnOptionsAreReadIntoTheCommand) {
    using Args = std::vector<std::string>;
    {
        const CommandLineOutcome got =
            read_command_line({"-platform", "offscreen", "--check", "--json", "--data-dir",
                               "/tmp/a b", "--notify", "--scheduled"});
        ASSERT_FALSE(got.exit_status.has_value()) << got.err;
        EXPECT_EQ(got.command.mode, CommandMode::check);
        EXPECT_TRUE(got.command.json && got.command.notify && got.command.scheduled);
        EXPECT_EQ(got.command.data_dir, "/tmp/a b");
        // The toolkit's options are not the program's own, so a restart gets them from Qt.
        EXPECT_EQ(got.command.own_args,
                  (Args{"--check", "--json", "--data-dir", "/tmp/a b", "--notify", "--scheduled"}));
    }
    {
        const CommandLineOutcome got =
            read_command_line({"--report=links.pdf", "--period", "12m", "--data-dir=/d"});
        ASSERT_FALSE(got.exit_status.has_value()) << got.err;
        EXPECT_EQ(got.command.mode, CommandMode::report);
        EXPECT_EQ(got.command.report_file, "links.pdf");
        EXPECT_EQ(got.command.report_period, "12m");
        EXPECT_EQ(got.command.data_dir, "/d");
    }
    {
        const CommandLineOutcome got = read_command_line({"--report", "r.html"});
        EXPECT_EQ(got.command.report_period, "90d");
        const CommandLineOutcome window = read_command_line({"--data-dir", "/d"});
        EXPECT_EQ(window.command.mode, CommandMode::window);
        for (const char* when : {"daily", "weekly", "off"}) {
            const CommandLineOutcome schedule = read_command_line({"--schedule", when});
            EXPECT_EQ(schedule.command.mode, CommandMode::schedule);
            EXPECT_EQ(schedule.command.schedule, when);
        }
    }

    struct Case {
        Args args;
        std::string first_line;
    };
    const Case failing[] = {
        {{"--schedule", "hourly"}, "'hourly' is not a schedule; use daily, weekly or off"},
        {{"--schedule"}, "option '--schedule' needs a value"},
        {{"--report", "r.pdf", "--period", "7d"}, "'7d' is not a period; use 30d, 90d, 12m or all"},
        {{"--check", "--report", "r.pdf"},
         "option '--report' cannot be combined with another action"},
        {{"--json"}, "option '--json' needs --check"},
        {{"--schedule", "daily", "--notify"}, "option '--notify' needs --check"},
        {{"--check", "--period", "30d"}, "option '--period' needs --report"},
        {{"--data-dir="}, "option '--data-dir' needs a folder"},
        {{"--check=yes"}, "unknown option '--check=yes'"},
    };
    for (const Case& c : failing) {
        const CommandLineOutcome got = read_command_line(c.args);
        EXPECT_EQ(got.exit_status, 2) << c.first_line;
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), "quorvik-link-builder: " + c.first_line);
    }
}
