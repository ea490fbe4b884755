#include "bridge/CommandLine.hpp"
#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel::bridge {
namespace {

using namespace std::chrono_literals;

TEST(BridgeCommandLine, AnswersHelpAndVersionRefusesOtherOptionsAndRemarksOnWords) {
  using Reply = CommandLine::Reply;
  const std::string_view help[] = {"--help"}, shortHelp[] = {"x", "-h"}, version[] = {"--version"},
                         other[] = {"stdio"}, option[] = {"stdio", "--stdio"};
  EXPECT_EQ(CommandLine::read(help, false, "/opt/q/bin/quarnel-mcp"),
            (Reply{CommandLine::help("/opt/q/bin/quarnel-mcp"), false, 0}));
  EXPECT_EQ(CommandLine::read(shortHelp, true, ""), (Reply{CommandLine::help(""), false, 0}));
  EXPECT_EQ(CommandLine::read(version, false, ""), (Reply{CommandLine::version(), false, 0}));
  EXPECT_TRUE(CommandLine::version().starts_with("quarnel-mcp ")) << CommandLine::version();
  // An agent starts it with nothing, or with words it always ignored: the
  // relay goes on, with a remark on standard error for the latter. An
  // unknown option ends it with status 2.
  EXPECT_EQ(CommandLine::read({}, false, ""), std::nullopt);
  const auto remark = CommandLine::read(other, false, "");
  ASSERT_TRUE(remark);
  EXPECT_TRUE(remark->toError);
  EXPECT_EQ(remark->exitStatus, std::nullopt);
  EXPECT_NE(remark->text.find("\u201cstdio\u201d is left alone"), std::string::npos) << remark->text;
  const auto refused = CommandLine::read(option, false, "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, (Reply{"quarnel-mcp: unknown option \u201c--stdio\u201d (quarnel-mcp --help lists the options)\n",
                             true, 2}));
  EXPECT_NE(CommandLine::version().find(" (build "), std::string::npos) << CommandLine::version();
  // By hand in a terminal, it says what it waits for.
  const auto waiting = CommandLine::read({}, true, "");
  ASSERT_TRUE(waiting);
  EXPECT_NE(waiting->text.find("waiting for an agent's JSON-RPC lines"), std::string::npos);
  // The registration line is one a shell takes, as Settings ▸ Agent shows it.
  EXPECT_NE(CommandLine::help("/opt/q/bin/quarnel-mcp").find("claude mcp add --scope user quarnel -- /opt/q/bin/quarnel-mcp\n"),
            std::string::npos);
  EXPECT_NE(CommandLine::help("/my prefix/bin/quarnel-mcp")
                .find("claude mcp add --scope user quarnel -- '/my prefix/bin/quarnel-mcp'\n"),
            std::string::npos);
}

TEST(BridgeCommandLine, TheProgramPrintsItsHelpWithItsOwnPath) {
  Runner::Request request{QUARNEL_BRIDGE_EXECUTABLE, {"--help"}};
  request.timeout = 20s;
  Collector output;
  auto result = Runner::run(request, output.handler());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Exited{0}});
  const auto text = output.text(Runner::Stream::standardOutput);
  EXPECT_TRUE(text.starts_with("Usage: quarnel-mcp [OPTION]\n")) << text;
  EXPECT_NE(text.find("-- " + std::filesystem::canonical(QUARNEL_BRIDGE_EXECUTABLE).string() + "\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace quarnel::bridge
