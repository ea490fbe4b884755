#pragma once
// Driving a workspace model in tests: its main thread is a ManualExecutor,
// and work that comes back from worker threads or the kernel is waited
// for with a bounded poll.

#include "common/InUSEnglish.hpp"
#include "common/TestSupport.hpp"
#include "support/Executor.hpp"
#include "workspace/TextEditorDocument.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace quarnel::test {

/// Runs the main executor until `done` holds or five seconds pass; its
/// clock moves by a millisecond a round, so debounced deliveries come.
inline bool pumpUntil(ManualExecutor& main, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    main.advance(std::chrono::milliseconds(1));
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

/// Runs the main executor for `spell` of wall time, its clock running ahead
/// so that debounces end within the spell even on a slow machine.
inline void pumpFor(ManualExecutor& main, std::chrono::milliseconds spell) {
  const auto end = std::chrono::steady_clock::now() + spell;
  while (std::chrono::steady_clock::now() < end) {
    main.advance(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

/// A workspace whose tools are the ones installed in the usual folders.
inline WorkspaceModel::Services installedTools() {
  WorkspaceModel::Services services;
  services.makeResolver = [] {
    ToolResolver resolver;
    resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    return resolver;
  };
  return services;
}

/// A resolver that finds the given tools and nothing installed.
inline ToolResolver resolverOf(const std::map<std::string, std::filesystem::path>& tools) {
  ToolResolver resolver;
  resolver.wellKnownFolders = {};
  resolver.pathFolders = {};
  for (const auto& [name, path] : tools) resolver.overrides[name] = path;
  return resolver;
}

/// Services whose tools are the installed ones, for suites that run them.
inline WorkspaceModel::Services installedToolServices() {
  WorkspaceModel::Services services;
  services.makeResolver = [] {
    ToolResolver resolver;
    resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    return resolver;
  };
  return services;
}

/// A keyring held in `secrets`, as a window reads and writes it.
inline NetworkPasswordStore secretsIn(std::map<std::string, std::string>& secrets) {
  return NetworkPasswordStore{
      .password = [&secrets](const std::string& key) {
        const auto found = secrets.find(key);
        return found == secrets.end() ? std::nullopt : std::optional(found->second);
      },
      .set = [&secrets](const std::optional<std::string>& secret, const std::string& key) {
        if (secret) secrets[key] = *secret;
        else secrets.erase(key);
        return true;
      }};
}

/// A Digilent board on the FTDI 0x0403:0x6010 that many boards share, told
/// apart by its chip's IDCODE; openFPGALoader programs it with `-b board`.
inline BoardLibrary::Entry digilentBoard(std::string id, std::string name, std::string idcode,
                                         std::string board = "arty") {
  BoardLibrary::Entry entry;
  entry.board.id = std::move(id);
  entry.board.name = std::move(name);
  entry.board.vendor = "Digilent";
  entry.board.target = {"xilinx7", "XC7A35T", std::nullopt, std::nullopt};
  entry.board.idcode = std::move(idcode);
  entry.board.usb = {USBMatch{"0x0403", "0x6010", std::nullopt, std::nullopt}};
  entry.board.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-b", std::move(board)}};
  return entry;
}

struct WorkspaceFixture {
  TempFolder folder;
  ManualExecutor main;
  std::shared_ptr<WorkspaceModel> model;

  explicit WorkspaceFixture(WorkspaceModel::Services services = {}) {
    model = WorkspaceModel::create(folder.path(), main, std::move(services));
  }

  /// Loads the folder as the window's start does.
  bool load() {
    bool done = false;
    model->reloadTree([&] { done = true; });
    return pumpUntil(main, [&] { return done; });
  }

  /// The editor's document of the open file.
  TextEditorDocument& editor() const {
    return dynamic_cast<TextEditorDocument&>(*model->document->value().bridge);
  }
  /// Types `text` at the end of the open file.
  void type(std::string_view text) const {
    auto& document = editor();
    document.replace(std::int64_t(document.document().text().size()), 0, utf16FromUtf8(text));
  }
};

inline constexpr std::string_view minimalProject =
    R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"blink"})";

}  // namespace quarnel::test
