// Lint while typing: findings of the unsaved text, a slow run turning
// linting to on-save, a run over its limit changing nothing. The stand-in
// Verilator sleeps only where the limits need it; the real one runs in
// the RealTools suite.
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets up a one-module project with a chosen Verilator and leaves blink.v open with automatic
// linting on, so a test only has to type. `tools` comes before `fixture` because members are
// destroyed in reverse: the script's folder then outlives the model that may still be running it.
struct LintFolder {
  test::TempFolder tools;
  fs::path verilator = tools.path() / "verilator";
  std::unique_ptr<test::WorkspaceFixture> fixture;

  // `body` runs for every lint; it reads the files it is given.
  explicit LintFolder(const std::string& body, bool real = false) {
    // The version question is answered and left before `body` is reached. A `body` that sleeps or
    // prints warnings therefore acts on lint runs alone.
    if (!real) {
      tools.write("verilator", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'Verilator 5.006 2023-01-22'; exit 0; fi\n" +
                                   body);
      fs::permissions(verilator, fs::perms::owner_all);
    }
    WorkspaceModel::Services services;
    const auto path = real ? test::programPath("verilator").value_or("verilator") : verilator;
    services.makeResolver = [path] { return test::resolverOf({{"verilator", path}}); };
    fixture = std::make_unique<test::WorkspaceFixture>(std::move(services));
    fixture->folder.write("p.quarnel", test::minimalProject);
    fixture->folder.write("src/blink.v", "module blink(input clk, output led);\n  assign led = clk;\nendmodule\n");
    EXPECT_TRUE(fixture->load());
    fixture->model->lintsAutomatically = true;
    fixture->model->lintDelay.set(0ms);
    fixture->model->openFile(fixture->folder.path() / "src/blink.v");
  }
  WorkspaceModel& model() const { return *fixture->model; }
  bool lintedOnce() const {
    return test::pumpUntil(fixture->main, [&] { return model().lintedText.has_value(); }, 20s);
  }
};

TEST(WorkspaceLint, FindingsOfTheUnsavedTextAndTheSlowRunFallback) {
  // Names the file it was given in a warning, so the overlay shows.
  LintFolder f("for a in \"$@\"; do case \"$a\" in *blink.v) file=\"$a\";; esac; done\n"
               "grep -q unsaved \"$file\" && echo \"%Warning-UNUSED: src/blink.v:4:1: unsaved text seen\" >&2\n"
               "sleep 0.3\nexit 0\n");
  auto& model = f.model();
  // The script sleeps 0.3 s, three times this limit. The run still finishes, so its finding is
  // kept, and only afterwards does linting change to on-save.
  model.lintSlowLimit.set(100ms);
  f.fixture->type("// unsaved\n");
  ASSERT_TRUE(f.lintedOnce());
  ASSERT_EQ(model.lintDiagnostics.get().size(), 1u);
  EXPECT_EQ(model.lintDiagnostics.get()[0].message, "unsaved text seen");
  EXPECT_EQ(model.lintedText->text, model.document->value().bridge->text());
  EXPECT_TRUE(model.lintsOnlyOnSave.get()) << "the run took longer than its limit";

  // On save only: an edit starts nothing.
  model.lintedText.reset();
  f.fixture->type("// more\n");
  test::pumpFor(f.fixture->main, 500ms);
  EXPECT_FALSE(model.lintedText) << "edits start no run while linting is on save";
  // The same 0.3 s script now counts as fast, so this one save both lints and lifts the on-save
  // restriction.
  model.lintSlowLimit.set(20s);
  model.flushAutosave();
  ASSERT_TRUE(f.lintedOnce());
  EXPECT_FALSE(model.lintsOnlyOnSave.get()) << "a fast run after a save brings typing back";
}

TEST(WorkspaceLint, ARunOverItsLimitChangesNothing) {
  LintFolder f("echo \"%Warning-UNUSED: src/blink.v:1:1: late\" >&2\nsleep 5\n");
  auto& model = f.model();
  // The script prints its warning at once and then sleeps 5 s, so output already exists when the
  // 300 ms are up. The 1500 ms pump ends well after the limit and well before the script would,
  // and neither the early warning nor the overrun may leave a trace.
  model.lintTimeLimit = 300ms;
  model.lintDiagnostics.set({BuildDiagnostic{.message = "kept"}});
  model.runLint();
  test::pumpFor(f.fixture->main, 1500ms);
  ASSERT_EQ(model.lintDiagnostics.get().size(), 1u);
  EXPECT_EQ(model.lintDiagnostics.get()[0].message, "kept");
  EXPECT_FALSE(model.lintsOnlyOnSave.get());
}

TEST(WorkspaceLint, SwitchedOffForTheProjectClearsWhatWasFound) {
  LintFolder f("exit 0\n");
  auto& model = f.model();
  model.lintDiagnostics.set({BuildDiagnostic{.message = "old"}});
  Project off = model.project->value().project;
  off.flow.lint.whileTyping = false;
  bool saved = false;
  model.saveProject(off, [&](auto) { saved = true; });
  ASSERT_TRUE(test::pumpUntil(f.fixture->main, [&] { return saved; }));
  // The project is saved as switched off by now; it is the next edit that must have emptied the
  // findings.
  f.fixture->type("x");
  EXPECT_TRUE(model.lintDiagnostics.get().empty());
}

TEST(WorkspaceLintRealTools, VerilatorFindsAProblemWhileTyping) {
  QUARNEL_NEEDS_PROGRAMS("verilator");
  LintFolder f({}, true);
  // The unclosed port list is a syntax error. The finding has to name the project's path,
  // src/blink.v, although the text was never saved there.
  f.fixture->type("module broken(;\nendmodule\n");
  ASSERT_TRUE(f.lintedOnce());
  const auto& findings = f.model().lintDiagnostics.get();
  EXPECT_TRUE(std::ranges::any_of(findings, [](const BuildDiagnostic& d) { return d.file == "src/blink.v"; }))
      << "the unsaved text was linted";
}

}  // namespace
}  // namespace quarnel
