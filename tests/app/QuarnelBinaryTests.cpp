// The built program as a user starts it. The suites named *Xvfb run it
// under xvfb-run and look at its windows with xwininfo.
#include "common/TestSupport.hpp"
#include "support/SettingsStore.hpp"
#include "tools/Runner.hpp"
#include "window/ProjectWindows.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(QuarnelBinary, WithoutADisplayItPrintsOneSentenceAndFails) {
  Runner::Request request{QUARNEL_APP_BINARY};
  request.removedEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  request.timeout = 20s;
  Collector output;
  auto result = Runner::run(request, output.handler());
  ASSERT_TRUE(result);
  EXPECT_NE(result->termination, Runner::Termination{Runner::Exited{0}});
  const auto text = output.text(Runner::Stream::standardError);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // A program in a build tree; the installed one names itself (the Install test).
  EXPECT_NE(text.find("xvfb-run -a scripts/run"), std::string::npos) << text;
}

// --help and --version answer in a terminal without a display, an unknown
// option is refused with status 2; after "--" the same words are paths,
// which need a display, as "-" alone is.
TEST(QuarnelBinary, HelpAndVersionAnswerWithoutADisplay) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;  ///< the start of standard output
    std::string err;  ///< a piece of standard error
  } cases[] = {{{"--help"}, 0, "Usage: Quarnel [OPTION...] [PATH...]", ""},
               {{"some-folder", "-h"}, 0, "Usage: Quarnel [OPTION...] [PATH...]", ""},
               {{"--bogus", "--version"}, 0, "Quarnel 0.", ""},
               {{"some-folder", "--bogus"}, 2, "", "Quarnel: unknown option \u201c--bogus\u201d"},
               {{"-x"}, 2, "", "unknown option \u201c-x\u201d"},
               {{"--", "--help"}, 1, "", "graphical display"},
               {{"-"}, 1, "", "graphical display"}};
  for (const auto& c : cases) {
    Runner::Request request{QUARNEL_APP_BINARY, c.arguments};
    request.removedEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    request.timeout = 20s;
    Collector output;
    auto result = Runner::run(request, output.handler());
    ASSERT_TRUE(result);
    const auto out = output.text(Runner::Stream::standardOutput), err = output.text(Runner::Stream::standardError);
    EXPECT_EQ(result->termination, Runner::Termination{Runner::Exited{c.status}}) << c.arguments.back();
    EXPECT_TRUE(c.out.empty() ? out.empty() : out.starts_with(c.out)) << out;
    if (c.err.empty())
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
  // The version line names the build.
  Runner::Request version{QUARNEL_APP_BINARY, {"--version"}};
  Collector said;
  ASSERT_TRUE(Runner::run(version, said.handler()));
  EXPECT_TRUE(std::regex_search(said.text(Runner::Stream::standardOutput), std::regex(R"(^Quarnel \S+ \(build \S+)")))
      << said.text(Runner::Stream::standardOutput);
}

// The libraries of features a window may never use are opened when one is
// first used (support/LazyLibrary.hpp, support/SystemLibrary.hpp): linked,
// each was mapped, relocated and partly resident in every window from its
// start, OpenSSL's libcrypto (the package index's signatures, digests) 3.5
// MiB of it once its providers were set up.
TEST(QuarnelBinary, LinksNoLibraryThatAFeatureOpensWhenFirstUsed) {
  QUARNEL_NEEDS_PROGRAMS("readelf");
  Runner::Request request{*test::programPath("readelf"), {"--dynamic", QUARNEL_APP_BINARY}};
  Collector output;
  ASSERT_TRUE(Runner::run(request, output.handler()));
  const auto text = output.text(Runner::Stream::standardOutput);
  ASSERT_NE(text.find("(NEEDED)"), std::string::npos) << text;
  for (const auto* library : {"libcrypto", "libssl", "libcurl", "libsecret", "libheif", "libQt6Charts",
                              "libQt6Multimedia"})
    EXPECT_EQ(text.find(std::string("[") + library), std::string::npos) << library << " is linked:\n" << text;
}

class QuarnelBinaryXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("xvfb-run", "xwininfo", "dbus-run-session");
    fs::create_directories(folder.path() / "config");
    fs::create_directories(folder.path() / "runtime");
    fs::permissions(folder.path() / "runtime", fs::perms::owner_all);
  }

  fs::path project(const std::string& name) {
    folder.write(name + "/" + name + ".quarnel",
                 R"({"schema":1,"name":"Project )" + name + R"(","target":{"family":"ice40","device":"hx1k"}})");
    return folder.path() / name;
  }

  // Runs `body` under a virtual display and a session bus, with $Q naming
  // the program and a runtime folder of this test's own; returns what it
  // printed. A program
  // whose standard error the body keeps apart writes it to $SAID (read
  // back by said()), which a failed run shows beside its own.
  std::string underXvfb(const std::string& body, std::chrono::seconds limit = 60s) {
    const auto script = folder.write("run.sh", "set -u\nQ='" QUARNEL_APP_BINARY "'\nexport XDG_RUNTIME_DIR='" +
                                                   (folder.path() / "runtime").string() + "'\nSAID='" +
                                                   (folder.path() / "said").string() + "'\n" + body);
    // A session bus of the run's own, as a desktop has one: Qt's D-Bus
    // thread then runs in the program as it does for a user.
    Runner::Request request{"/usr/bin/xvfb-run",
                            {"-a", "-s", "-screen 0 1280x800x24", "dbus-run-session", "--", "/bin/bash", script.string()}};
    request.removedEnvironment = {"QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"};
    request.timeout = limit;
    Collector output;
    auto result = Runner::run(request, output.handler());
    EXPECT_TRUE(result && result->succeeded())
        << output.text(Runner::Stream::standardError) << "\nThe program said:\n" << said();
    return output.text(Runner::Stream::standardOutput);
  }

  std::string said() { return fs::exists(folder.path() / "said") ? folder.read("said") : std::string(); }

  // Lists the titles of the top-level windows on the display, one a line.
  static constexpr const char* listTitlesCommand =
      "xwininfo -root -children | sed -n 's/^ *0x[0-9a-f]* \"\\(.*\\)\": .*/\\1/p'";
  static inline const std::string listTitles = std::string(listTitlesCommand) + "\n";

  // Waits up to 60 s until `windows` top-level titles match `pattern`
  // (a grep -x expression): a slow start, a sanitizer build's
  // say, opens its windows later than a fixed pause allows.
  static std::string waitForTitles(const std::string& pattern, int windows) {
    return "for i in $(seq 1 120); do [ \"$(" + std::string(listTitlesCommand) + " | grep -cx '" + pattern +
           "')\" -ge " + std::to_string(windows) + " ] && break; sleep 0.5; done\nsleep 0.5\n";
  }

  static int count(const std::string& text, const std::string& line) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) n += l == line;
    return n;
  }

  test::TempFolder folder;
};

TEST_F(QuarnelBinaryXvfb, LaunchesThroughALinkOrATrailingSlashGiveOneWindow) {
  const auto root = project("blinky");
  fs::create_directory_symlink(root, folder.path() / "link");
  const auto text = underXvfb("\"$Q\" '" + root.string() + "/' & pid=$!\nsleep 2\n\"$Q\" '" +
                              (folder.path() / "link").string() + "'; echo handed=$?\n\"$Q\" '" +
                              (root / "blinky.quarnel").string() + "'; echo handed=$?\nsleep 1\n" + listTitles +
                              "kill $pid; wait $pid\n");
  EXPECT_EQ(count(text, "Project blinky"), 1) << text;
  EXPECT_EQ(count(text, "handed=0"), 2) << text;
}

TEST_F(QuarnelBinaryXvfb, ProjectFilesHandedOverAtLaunchOpenTheirFolders) {
  const auto a = project("a"), b = project("b"), c = project("c");
  folder.write("notes.txt", "");
  const auto text =
      underXvfb("\"$Q\" '" + (a / "a.quarnel").string() + "' '" + (b / "b.quarnel").string() + "' '" +
                (c / "c.quarnel").string() + "' '" + (folder.path() / "notes.txt").string() +
                "' & pid=$!\n" + waitForTitles("Project [abc]", 3) + listTitles + "kill $pid; wait $pid\n");
  for (const char* title : {"Project a", "Project b", "Project c"}) EXPECT_EQ(count(text, title), 1) << text;
  EXPECT_EQ(count(text, "Welcome to Quarnel"), 0) << text;  // the first window took the first folder
}

// A dump given on the command line was dropped for the welcome window. It
// opens in the window of the project around it; a later launch hands over
// what it was given the same way, and what can't be opened is said by name.
TEST_F(QuarnelBinaryXvfb, ADumpOnTheCommandLineOpensInItsProjectAndWhatCantOpenIsSaid) {
  const auto root = project("p");
  folder.write("p/build/sim.vcd", "$scope module tb $end\n$var wire 1 ! clk $end\n$upscope $end\n"
                                  "$enddefinitions $end\n#0\n0!\n#5\n1!\n");
  folder.write("notes.txt", "");
  const auto text = underXvfb("\"$Q\" '" + (root / "build/sim.vcd").string() + "' 2>\"$SAID\" & pid=$!\n" +
                              waitForTitles("Project p", 1) +
                              "\"$Q\" '" + (folder.path() / "notes.txt").string() + "'; echo handed=$?\nsleep 1\n" +
                              listTitles + "kill $pid; wait $pid\n");
  EXPECT_EQ(count(text, "Project p"), 1) << text;
  EXPECT_EQ(count(text, "Welcome to Quarnel"), 0) << text;
  EXPECT_EQ(count(text, "handed=0"), 1) << text;
  EXPECT_NE(said().find((folder.path() / "notes.txt").string() +
                        " can't be opened: Quarnel opens folders, project files (.quarnel) and VCD dumps (.vcd)."),
            std::string::npos)
      << said();
}

// Every way out ends the windows before the application object: a window
// left to outlive it kept its waveform canvas's thread running (a thread
// leak that ThreadSanitizer reports) and the console's fallback font held
// memory of fontconfig's (a leak that LeakSanitizer reports, failing the
// program's exit).
TEST_F(QuarnelBinaryXvfb, EveryWayOutEndsTheProgramWithItsWindows) {
  QUARNEL_NEEDS_PROGRAMS("xdotool", "openbox", "xprop", "iverilog", "vvp");
  const struct {
    const char* way;
    const char* command;
  } ways[] = {{"quit", "xdotool windowactivate --sync $w key ctrl+q"},
              {"SIGTERM", "kill -TERM $pid"},
              {"last window closed", "xdotool windowactivate --sync $w key ctrl+w"}};
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    const auto root = folder.path() / ("blinky" + std::to_string(i));
    fs::copy(QUARNEL_EXAMPLES "/ice40-blinky", root, fs::copy_options::recursive);
    // A simulation writes to the console, and its waveform opens in a
    // canvas (the window's title then names no file).
    const auto text = underXvfb(
        "export XDG_CONFIG_HOME='" + (folder.path() / "config").string() +
        "'\n'" QUARNEL_TESTS_DIR "/../scripts/window-manager' >/dev/null\n\"$Q\" '" + root.string() + "' 2>\"$SAID\" & pid=$!\n"
        "for i in $(seq 300); do w=$(xdotool search --name 'blinky\\.v$' | head -1); [ -n \"$w\" ] && break; sleep 0.2; done\n"
        "echo window=${w:-none}; xwininfo -root -children | grep -c '\"' | sed 's/^/windows=/'\n"
        "xdotool windowactivate --sync $w key ctrl+u\n"
        "for i in $(seq 300); do ls '" + root.string() + "'/build/.reports/sim/*.json >/dev/null 2>&1 && break; sleep 0.2; done\n"
        "ls '" + root.string() + "'/build/.reports/sim/*.json >/dev/null 2>&1 && echo simulated=yes\n"
        // The run's record is written before the window has taken the run
        // in, and until then Open Last Waveform is off and its key does
        // nothing (a sanitizer build takes seconds between the two): the key
        // is pressed again until the waveform shows.
        "for i in $(seq 60); do xdotool windowactivate --sync $w key ctrl+alt+u\n"
        "  for j in $(seq 5); do xdotool search --name '^Blinky$' >/dev/null && break 2; sleep 0.2; done\ndone\n"
        "xdotool search --name '^Blinky$' >/dev/null && echo waveform=shown\nsleep 1\n" +
        ways[i].command + "\nfor i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
        "kill -KILL $pid 2>/dev/null && echo ended=no\nwait $pid; echo status=$?\n",
        240s);
    EXPECT_EQ(count(text, "waveform=shown"), 1) << ways[i].way << "\n" << text;
    EXPECT_EQ(count(text, "ended=no"), 0) << ways[i].way << "\n" << text;
    EXPECT_EQ(count(text, "status=0"), 1) << ways[i].way << "\n" << text << "\nThe program said:\n" << said();
  }
}

// A start after a quit reopened the windows, one after a crash none: they
// are kept as they change. The program is killed once it has kept a
// caret moved and a dump shown, and started again without paths; it shows
// both windows, and quitting it then stores them as it shows them.
TEST_F(QuarnelBinaryXvfb, AStartAfterAKillShowsTheWindowsWithTheirFilesAndCaret) {
  QUARNEL_NEEDS_PROGRAMS("xdotool", "openbox", "xprop");
  const auto blinky = folder.path() / "blinky";
  fs::copy(QUARNEL_EXAMPLES "/ice40-blinky", blinky, fs::copy_options::recursive);
  const auto dumped = project("p");
  const auto dump = folder.write("p/build/sim.vcd", "$scope module tb $end\n$var wire 1 ! clk $end\n$upscope $end\n"
                                                    "$enddefinitions $end\n#0\n0!\n#5\n1!\n");
  const auto settings = folder.path() / "config/quarnel/settings.json";
  const auto text = underXvfb(
      "export XDG_CONFIG_HOME='" + (folder.path() / "config").string() + "' QUARNEL_TESTING=session\nS='" +
      settings.string() + "'\n'" QUARNEL_TESTS_DIR "/../scripts/window-manager' >/dev/null\n\"$Q\" '" +
      blinky.string() + "' '" + dump.string() + "' 2>\"$SAID\" & pid=$!\n"
      "for i in $(seq 300); do w=$(xdotool search --name 'blinky\\.v$' | head -1); [ -n \"$w\" ] && break; sleep 0.2; done\n"
      "echo window=${w:-none}\nxdotool windowactivate --sync $w key ctrl+l\n"
      "for i in $(seq 100); do xdotool search --name '^Go to Line$' >/dev/null && break; sleep 0.2; done\n"
      "xdotool type 7; xdotool key Return\n"
      "for i in $(seq 300); do grep -Eq '\"line\" ?: 6[^0-9]' \"$S\" 2>/dev/null && grep -q sim.vcd \"$S\" && break; sleep 0.2; done\n"
      "grep -Eq '\"line\" ?: 6[^0-9]' \"$S\" && echo kept=yes\nkill -KILL $pid; wait $pid; echo killed=$?\n"
      "\"$Q\" 2>>\"$SAID\" & pid=$!\n"
      // The window manager's frames stand between the root and the windows.
      "for i in $(seq 300); do xdotool search --name 'blinky\\.v$' >/dev/null && "
      "xdotool search --name '^Project p$' >/dev/null && break; sleep 0.2; done\nsleep 0.5\n"
      "for title in 'blinky\\.v$' '^Project p$' '^Welcome to Quarnel$'; do "
      "echo \"$title $(xdotool search --name \"$title\" | wc -l)\"; done\n"
      "kill -TERM $pid; wait $pid; echo status=$?\n",
      240s);
  EXPECT_EQ(count(text, "kept=yes"), 1) << text;
  EXPECT_EQ(count(text, "killed=137"), 1) << text;
  for (const char* shown : {"blinky\\.v$ 1", "^Project p$ 1", "^Welcome to Quarnel$ 0"})
    EXPECT_EQ(count(text, shown), 1) << shown << "\n" << text;
  EXPECT_EQ(count(text, "status=0"), 1) << text << said();
  const auto stored = SettingsStore(settings).get<std::vector<ProjectWindows::Remembered>>(ProjectWindows::rememberedKey);
  ASSERT_TRUE(stored && stored->size() == 2) << text;
  const auto same = [](const std::string& path, const fs::path& expected) {
    return fs::weakly_canonical(path) == fs::weakly_canonical(expected);
  };
  EXPECT_TRUE(same(stored->at(0).folder, blinky) && same(stored->at(0).file.value_or(""), blinky / "src/blinky.v"))
      << stored->at(0).folder;
  ASSERT_FALSE(stored->at(0).places.empty());
  EXPECT_EQ(stored->at(0).places.front().line, 6) << "the caret as the restarted editor holds it";
  EXPECT_TRUE(same(stored->at(1).folder, dumped) && same(stored->at(1).file.value_or(""), dump))
      << stored->at(1).folder;
}

// The disk-conflict alert has no escape button, so it refuses to close;
// a quit that first closes every window gave up on it and the application
// stayed. SIGTERM now ends it, and the edits in conflict are kept.
TEST_F(QuarnelBinaryXvfb, SigtermQuitsWhileTheConflictAlertStands) {
  QUARNEL_NEEDS_PROGRAMS("xdotool");
  const auto root = folder.path() / "blinky";
  fs::copy(QUARNEL_EXAMPLES "/ice40-blinky", root, fs::copy_options::recursive);
  const auto source = root / "src/blinky.v";
  // The window opens its top file; a click in the editor, a keystroke, and
  // another program's change before the autosave raise the conflict.
  const auto text = underXvfb(
      "export XDG_CONFIG_HOME='" + (folder.path() / "config").string() + "'\n\"$Q\" '" + root.string() +
      "' & pid=$!\n"
      "for i in $(seq 50); do w=$(xdotool search --name 'blinky\\.v$' | head -1); [ -n \"$w\" ] && break; sleep 0.2; done\n"
      "echo window=${w:+yes}\nsleep 1\n"
      "xdotool mousemove --window $w 600 300 click 1\nsleep 0.3\nxdotool type --window $w 'zq'\n"
      "echo '// changed by another program' >> '" + source.string() + "'\n"
      "for i in $(seq 50); do xdotool search --name '^The file was changed on disk\\.$' >/dev/null && break; sleep 0.2; done\n"
      "xdotool search --name '^The file was changed on disk\\.$' >/dev/null && echo alert=shown\n"
      "kill -TERM $pid\n"
      "for i in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
      "if kill -0 $pid 2>/dev/null; then echo quit=no; kill -KILL $pid; else echo quit=yes; fi\nwait $pid\n");
  EXPECT_EQ(count(text, "window=yes"), 1) << text;
  ASSERT_EQ(count(text, "alert=shown"), 1) << text;
  EXPECT_EQ(count(text, "quit=yes"), 1) << text;
  // The other program's text stays on disk; the user's edits went to a recovery copy.
  EXPECT_NE(folder.read("blinky/src/blinky.v").find("changed by another program"), std::string::npos);
  bool kept = false;
  if (fs::exists(root / ".quarnel/recovery"))
    for (const auto& entry : fs::directory_iterator(root / ".quarnel/recovery"))
      kept = kept || folder.read(fs::relative(entry.path(), folder.path()).string()).find("zq") != std::string::npos;
  EXPECT_TRUE(kept);
}

// A process that holds the instance lock without being a Quarnel used to
// make a launch end within seconds without a window or a word.
TEST_F(QuarnelBinaryXvfb, AHeldInstanceLockIsSaidWithItsHolder) {
  const auto root = project("blinky");
  const auto text = underXvfb("mkdir -p \"$XDG_RUNTIME_DIR/quarnel\"\n"
                              "flock -o \"$XDG_RUNTIME_DIR/quarnel/instance.lock\" sleep 30 >/dev/null 2>&1 & "
                              "holder=$!\nsleep 0.5\n"
                              "\"$Q\" '" + root.string() + "' 2>&1; echo code=$?\n"
                              "kill $holder\n");
  EXPECT_NE(text.find("code=1"), std::string::npos) << text;
  const std::regex said("Quarnel can't start: process [0-9]+ \\((flock|sleep)\\) holds .*/quarnel/instance\\.lock "
                        "but doesn't answer as a running Quarnel would; quit it and start Quarnel again\\.");
  EXPECT_TRUE(std::regex_search(text, said)) << text;
}

// The window manager gets the title whole: a long project name is cut.
TEST_F(QuarnelBinaryXvfb, ALongProjectNameIsCutInTheTitle) {
  const std::string name(250, 'n');
  folder.write("long/long.quarnel",
               R"({"schema":1,"name":")" + name + R"(","target":{"family":"ice40","device":"hx1k"}})");
  const auto text = underXvfb("\"$Q\" '" + (folder.path() / "long").string() + "' & pid=$!\n" +
                              waitForTitles("n\\{120\\}.*", 1) + listTitles + "kill $pid; wait $pid\n");
  // 120 bytes of the name and an ellipsis, however xwininfo spells it.
  EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n)n{120}[^n\n]+\n"))) << text;
}

}  // namespace
}  // namespace quarnel
