#pragma once
// The application's BSDL files for the views: one row for every BSDL source
// the device database names and one for every stored file no source
// covers, the fetches (vendor download or Vivado-host copy) running per row
// and why the last one failed, the import of a file the user picked,
// matched to a device by entity, by IDCODE or by a guess from the name, and
// the pending import that waits for the user to name its device. One for
// the whole application; the settings section and every pin monitor bar
// read the same one.

#include "devices/DeviceDatabase.hpp"
#include "jtag/BSDLStore.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

class BSDLModel : public std::enable_shared_from_this<BSDLModel> {
 public:
  struct Row {
    std::string id;  ///< the entity upper-cased
    std::optional<std::string> deviceName;
    std::optional<DeviceEntry> device;
    std::optional<BSDLSource> source;
    std::optional<BSDLStore::Entry> entry;
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct PendingImport {
    std::filesystem::path file;
    std::string entity;
    std::optional<std::string> package;
    std::optional<std::string> deviceKey;
    bool matchedByIDCODE = false;
    friend bool operator==(const PendingImport&, const PendingImport&) = default;
  };
  /// A fetch runs (no message), or the last fetch or removal failed.
  struct Operation {
    bool downloading = false;
    std::string failure;
    static Operation running() { return {true, ""}; }
    static Operation failed(std::string message) { return {false, std::move(message)}; }
    friend bool operator==(const Operation&, const Operation&) = default;
  };

  /// `main` runs the model; the fetches wait on threads of their own.
  static std::shared_ptr<BSDLModel> create(Executor& main, BSDLStore store, const DeviceDatabase* database);
  ~BSDLModel();

  Observed<std::vector<BSDLStore::Entry>> entries;
  Observed<std::map<std::string, Operation>> operations;
  Observed<std::optional<PendingImport>> pendingImport;
  Observed<std::optional<std::string>> importError;

  const BSDLStore store;
  const DeviceDatabase* const database;
  /// The remote host with Vivado, read when a Vivado copy starts.
  std::function<std::optional<RemoteHost>()> vivadoHost = [] { return std::optional<RemoteHost>{}; };
  std::filesystem::path ssh = RemoteHost::sshExecutable();
  /// The time of fetches and imports.
  std::function<Date()> now = [] { return std::chrono::system_clock::now(); };

  std::vector<Row> rows() const;
  std::optional<Row> rowForTarget(const DeviceTarget& target) const;
  /// Starts getting the row's file; nothing without a source and device or
  /// while one runs for the row.
  void fetch(const Row& row);
  /// `done` runs once the row's fetch has ended (at once with none).
  void waitForFetch(const std::string& id, std::function<void()> done);
  void cancelFetch(const std::string& id);
  /// The application's end: stops the fetches, starts none more, and
  /// waits up to `limit` for them; whether all ended.
  bool stopWork(std::chrono::milliseconds limit) { return work_.stop(limit); }
  void dismissFailure(const std::string& id);
  void remove(const Row& row);
  void importFile(const std::filesystem::path& file);
  /// Imports a file for a known chip (the project's, from the pin monitor):
  /// stored for `device` unless its IDCODE names another chip; the
  /// sentence of the failure otherwise, with nothing stored.
  std::optional<std::string> importFileFor(const std::filesystem::path& file, const DeviceEntry& device,
                                           std::optional<std::string> package);
  void confirmImport();
  void clearImportError() { importError.set(std::nullopt); }

  /// "family/id".
  static std::string deviceKey(const DeviceEntry& device) { return device.family + "/" + device.id; }
  /// Upper-cased letters and digits only.
  static std::string normalized(std::string_view text);
  /// The message shown for a store failure.
  static std::string failureMessage(const BSDLStore::Failure& failure);
  const DeviceEntry* deviceWithKey(const std::optional<std::string>& key) const;
  /// The device whose IDCODE the file's IDCODE register matches (version
  /// bits ignored), several told apart by package and entity.
  const DeviceEntry* deviceMatchingIDCODE(const BSDL& bsdl) const;
  const DeviceEntry* deviceGuessedFromEntity(std::string_view entity) const;

 private:
  struct Fetch {
    std::stop_source stop;
    std::vector<std::function<void()>> waiters;
  };
  BSDLModel(Executor& main, BSDLStore store, const DeviceDatabase* database);
  void fetched(const std::string& id, std::expected<BSDLStore::Entry, BSDLStore::Failure> result);
  void setOperation(const std::string& id, std::optional<Operation> operation);
  void storeImport(const std::filesystem::path& file, const DeviceEntry* device, std::optional<std::string> package);
  void reload() { entries.set(store.loadIndex()); }

  Executor& main_;
  std::map<std::string, std::shared_ptr<Fetch>> tasks_;
  StoppableTasks work_;  // last: joined before the rest goes
};

}  // namespace quarnel
