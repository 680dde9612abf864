#include "command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvex::command_line {
namespace {

struct Launch {
  std::vector<std::string> args;
  std::string stdin_text;
};

// Runs the command line as main() does; `out`/`err` receive what it printed.
struct Started {
  explicit Started(Launch launch) : in(launch.stdin_text) {
    std::vector<char*> argv;
    for (std::string& arg : launch.args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    arguments.emplace(static_cast<int>(launch.args.size()), argv.data(), in);
    status = arguments->finish_early("QU0RVEX Terminal", "1.2.3", out, err);
  }
  std::vector<std::string> toolkit_args() {
    std::vector<std::string> seen;
    for (int i = 0; i < arguments->argc(); ++i) seen.emplace_back(arguments->argv()[i]);
    EXPECT_EQ(arguments->argv()[arguments->argc()], nullptr);
    return seen;
  }
  std::istringstream in;
  std::ostringstream out, err;
  std::optional<Arguments> arguments;
  std::optional<int> status;
};

TEST(CommandLine, AnUnknownOptionEndsWithStatus2AndTheToolkitsOwnAreLeftToIt) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"qt", "--bogus"}, {"qt", "quorvex:///pair", "-x"}, {"qt", "--automation", "--displayx=:1"}}) {
    Started run({args, ""});
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.out.str(), "");
    EXPECT_EQ(run.err.str(), "qt: unknown option " + args.back() + "\nTry 'qt --help' for the options.\n");
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"qt", "--display=:9"}, {"qt", "--display", ":9"}, {"qt", "--automation"},
           {"qt", "--class=x", "--name", "y", "--sync"}, {"qt", "--", "--bogus"}}) {
    Started run({args, ""});
    EXPECT_EQ(run.status, std::nullopt) << args.back();
  }
  // --help and --version still answer with an unknown option beside them.
  EXPECT_EQ(Started({{"qt", "--bogus", "--version"}, ""}).status, 0);
}

TEST(CommandLine, VersionAndHelpPrintAndEndWithSuccess) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {{"qt", "--version"}, "QU0RVEX Terminal 1.2.3\n"},
      {{"qt", "-V"}, "QU0RVEX Terminal 1.2.3\n"},
      {{"qt", "--help"}, "Usage: qt [OPTION...] [LINK...]\n"},
      {{"qt", "-h"}, "Usage: qt "},
      // The first of the two wins, wherever it stands; links and other options do not matter.
      {{"qt", "quorvex:///pair?code=1", "--display=:9", "--help", "--version"}, "Usage: qt "},
      {{"qt", "--automation", "--version", "--help"}, "QU0RVEX Terminal 1.2.3\n"},
  };
  for (const Case& c : cases) {
    Started run({c.args, ""});
    ASSERT_EQ(run.status, 0) << c.args.back();
    EXPECT_EQ(run.out.str().rfind(c.starts, 0), 0u) << run.out.str();
    EXPECT_EQ(run.err.str(), "");
  }
  // --help names every option of the program's own.
  Started help({{"qt", "--help"}, ""});
  for (const char* option : {"--link-stdin", "--automation", "--version", "--help", "LINK"}) {
    EXPECT_NE(help.out.str().find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, AfterDoubleDashNothingIsAnOption) {
  Started run({{"qt", "--", "--version"}, ""});
  EXPECT_EQ(run.status, std::nullopt);
  EXPECT_TRUE(run.arguments->opens_links());
}

TEST(CommandLine, PlainStartRunsWithTheArgumentsUnchanged) {
  Started run({{"qt", "--automation", "--display=:3"}, "quorvex:///never-read\n"});
  EXPECT_EQ(run.status, std::nullopt);
  EXPECT_FALSE(run.arguments->opens_links());
  EXPECT_EQ(run.toolkit_args(), (std::vector<std::string>{"qt", "--automation", "--display=:3"}));
  EXPECT_EQ(run.in.tellg(), 0) << "standard input is read only when asked";
}

TEST(CommandLine, LinkArgumentsOpenTheClientPage) {
  Started run({{"qt", "quorvex:///pair?code=abc&host=http://127.0.0.1:8787"}, ""});
  EXPECT_EQ(run.status, std::nullopt);
  EXPECT_TRUE(run.arguments->opens_links());
  EXPECT_EQ(run.toolkit_args().back(), "quorvex:///pair?code=abc&host=http://127.0.0.1:8787");
}

TEST(CommandLine, LinkFromStandardInputReachesTheToolkitOnly) {
  const std::string link = "quorvex:///pair?code=s3cr3t&host=http://127.0.0.1:8787";
  Started run({{"qt", "--link-stdin", "--automation"}, "  " + link + " \r\nsecond line\n"});
  EXPECT_EQ(run.status, std::nullopt);
  EXPECT_TRUE(run.arguments->opens_links());
  // The option itself is the program's own; the link goes last, read from the first line only.
  EXPECT_EQ(run.toolkit_args(), (std::vector<std::string>{"qt", "--automation", link}));
  // A restart after an update does not read standard input again, and never names the link.
  EXPECT_EQ(run.arguments->relaunch_arguments(),
            (std::vector<std::string>{"qt", "--automation"}));
}

TEST(CommandLine, LinkStdinWithoutALinkIsAUsageError) {
  for (const std::string text : {"", "\n", "   \n", "--version\n"}) {
    Started run({{"qt", "--link-stdin"}, text});
    EXPECT_EQ(run.status, 2) << text;
    EXPECT_EQ(run.err.str(), "qt: --link-stdin: no link on standard input\n");
    EXPECT_EQ(run.out.str(), "");
  }
}

}  // namespace
}  // namespace quorvex::command_line
