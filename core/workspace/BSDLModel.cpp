/*
 * Joins the BSDL sources named in the device database with the files in the store into rows, and
 * changes that store through fetches, imports and removals. A fetch works on copies in a worker
 * and comes back to the main thread through a weak pointer; tasks_ holds the running ones, while
 * operations holds what the views show of them. An import either goes straight to the store or
 * waits as a pending import until it is confirmed. After a change the stored index is loaded again
 * into entries, from which the rows are built anew on each call.
 */
#include "workspace/BSDLModel.hpp"

#include "devices/IDCODEText.hpp"
#include "jtag/BSDLParser.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/URLText.hpp"
#include "support/Utf8.hpp"

#include <algorithm>

namespace quarnel {

namespace {

std::string withPackage(const std::string& name, const std::optional<std::string>& package) {
  return package ? name + " \u00B7 " + *package : name;
}

// The pattern is text with bit 31 first, so index 4 is bit 27 and index 31 is bit 0. The loop
// starts at 4 to leave out the version in bits 31 to 28: 0x0BA00477 and 0x4BA00477 fit the same
// patterns. X fits either bit value, and a character other than X, 0 or 1 makes the match fail.
bool idcodeFits(const std::string& pattern, std::uint32_t value) {
  if (pattern.size() != 32) return false;
  for (std::size_t i = 4; i < 32; ++i) {
    const bool bit = (value >> (31 - i)) & 1u;
    const char c = pattern[i];
    if (c != 'X' && !(c == '1' && bit) && !(c == '0' && !bit)) return false;
  }
  return true;
}

}  // namespace

// Fetches use weak_from_this, which needs a shared owner; the private constructor makes this the
// way to get a model. It is also why make_shared can't be used here.
std::shared_ptr<BSDLModel> BSDLModel::create(Executor& main, BSDLStore store, const DeviceDatabase* database) {
  return std::shared_ptr<BSDLModel>(new BSDLModel(main, std::move(store), database));
}

BSDLModel::BSDLModel(Executor& main, BSDLStore store, const DeviceDatabase* database)
    : store(std::move(store)), database(database), main_(main), work_(main) {
  reload();
}

BSDLModel::~BSDLModel() {
  // Stops are requested first, so that the fetches are already ending when work_, the last member
  // and so the first destroyed, goes.
  for (auto& [id, task] : tasks_) task->stop.request_stop();
}

// Lets names be compared whatever their case and separators: "up5k-sg48" becomes "UP5KSG48".
// Characters outside ASCII are dropped, so the result can be empty, and callers that search for it
// must check for that.
std::string BSDLModel::normalized(std::string_view text) {
  std::string out;
  for (const char32_t c : Utf8::decode(text)) {
    if (c >= U'a' && c <= U'z') out += char(c - U'a' + U'A');
    else if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) out += char(c);
  }
  return out;
}

std::string BSDLModel::failureMessage(const BSDLStore::Failure& failure) {
  using F = BSDLStore::Failure;
  if (std::holds_alternative<F::Changed>(failure.value))
    return "The vendor's file isn't the one Quarnel checked (its checksum differs): it may have been updated. "
           "Download it from the vendor's page and import it.";
  if (std::holds_alternative<F::NoVivadoHost>(failure.value))
    return "This file ships with Vivado. Set up the remote host in Settings \u25B8 Toolchains, then get it again.";
  return failure.message();
}

// The first pass makes a row for each source in the database, with or without a stored file; the
// second adds the stored files whose entity no source named. A row without an entry is thus a file
// still to get, and a row without a source is one that can't be fetched. Rows hold copies, so they
// stay valid when entries changes.
std::vector<BSDLModel::Row> BSDLModel::rows() const {
  std::vector<Row> rows;
  std::set<std::string> ids;
  const auto& stored = entries.get();
  if (database)
    for (const auto& device : database->devices)
      for (const auto& source : device.bsdl.value_or(std::vector<BSDLSource>{})) {
        Row row{.id = asciiUpper(source.entity), .deviceName = withPackage(device.displayName, source.package),
                .device = device, .source = source};
        for (const auto& entry : stored)
          if (equalIgnoringASCIICase(entry.entity, source.entity)) {
            row.entry = entry;
            break;
          }
        ids.insert(row.id);
        rows.push_back(std::move(row));
      }
  for (const auto& entry : stored) {
    if (ids.contains(asciiUpper(entry.entity))) continue;
    Row row{.id = asciiUpper(entry.entity), .entry = entry};
    // The key may be absent or unknown to the database; the row then stays without a device and a
    // name.
    if (const auto* device = deviceWithKey(entry.device)) {
      row.device = *device;
      row.deviceName = withPackage(device->displayName, entry.package);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Goes from the target to the source for its package and from there to the row with that entity. A
// target whose device has no source gets no row, even if a file was imported for it.
std::optional<BSDLModel::Row> BSDLModel::rowForTarget(const DeviceTarget& target) const {
  const auto* device = database ? database->deviceWithID(target.family, target.device) : nullptr;
  const auto source = device ? BSDLSource::forDevice(*device, target.package) : std::nullopt;
  if (!source) return std::nullopt;
  for (auto& row : rows())
    if (row.id == asciiUpper(source->entity)) return row;
  return std::nullopt;
}

// The result points into the database and lives only as long as that does.
const DeviceEntry* BSDLModel::deviceWithKey(const std::optional<std::string>& key) const {
  if (!key || !database) return nullptr;
  for (const auto& device : database->devices)
    if (deviceKey(device) == *key) return &device;
  return nullptr;
}

void BSDLModel::setOperation(const std::string& id, std::optional<Operation> operation) {
  // The map is changed on a copy and put back with one set, so that a change goes through the
  // observed value.
  auto changed = operations.get();
  if (operation) changed[id] = std::move(*operation);
  else changed.erase(id);
  operations.set(std::move(changed));
}

void BSDLModel::fetch(const Row& row) {
  // tasks_ and not operations decides whether a fetch runs, so a row with an old failure can be
  // fetched again.
  if (!row.source || !row.device || tasks_.contains(row.id)) return;
  setOperation(row.id, Operation::running());
  // A URL wins over a Vivado path; the host is asked for only when the path is used, and here on
  // the main thread rather than in the worker.
  const bool fromVivado = !row.source->url && row.source->vivadoPath;
  const auto host = fromVivado ? vivadoHost() : std::nullopt;
  auto task = std::make_shared<Fetch>();
  // Entered before the work starts, so that cancelFetch and waitForFetch can find the fetch from
  // the beginning.
  tasks_[row.id] = task;
  // The worker's stop source is a copy of the task's, and copies share one stop state; a request
  // made through tasks_ therefore reaches the running fetch.
  work_.start(
      [store = store, source = *row.source, device = *row.device, host, fromVivado, ssh = ssh, when = now(),
       cancel = task->stop](std::stop_token end) mutable {
        // Either the row's cancel or the application's end stops the fetch.
        const std::stop_callback ending(end, [&cancel] { cancel.request_stop(); });
        const auto stop = cancel.get_token();
        return fromVivado ? store.fetchFromVivadoHost(source, device, host, ssh, when, stop)
                          : store.download(source, device, when, stop);
      },
      [weak = weak_from_this(), id = row.id](std::expected<BSDLStore::Entry, BSDLStore::Failure> result) {
        // The model may be gone when the result arrives; the result is then dropped.
        if (const auto self = weak.lock()) self->fetched(id, std::move(result));
      });
}

// Takes the waiters out and erases the task before it does anything else, so that a waiter may
// start a new fetch for the same row. The waiters run last and see the new entries and operations.
// A cancelled fetch leaves no message, since it isn't a failure to show.
void BSDLModel::fetched(const std::string& id, std::expected<BSDLStore::Entry, BSDLStore::Failure> result) {
  const auto task = tasks_.find(id);
  std::vector<std::function<void()>> waiters;
  if (task != tasks_.end()) {
    waiters = std::move(task->second->waiters);
    tasks_.erase(task);
  }
  if (result) {
    setOperation(id, std::nullopt);
    reload();
  } else if (std::holds_alternative<BSDLStore::Failure::Cancelled>(result.error().value)) {
    setOperation(id, std::nullopt);
  } else {
    setOperation(id, Operation::failed(failureMessage(result.error())));
  }
  for (auto& waiter : waiters)
    if (waiter) waiter();
}

void BSDLModel::waitForFetch(const std::string& id, std::function<void()> done) {
  const auto task = tasks_.find(id);
  // With no fetch to wait for, the callback is posted to the main executor instead of being called
  // from here.
  if (task == tasks_.end()) return main_.post(std::move(done));
  task->second->waiters.push_back(std::move(done));
}

void BSDLModel::cancelFetch(const std::string& id) {
  // This only asks for the stop. The row counts as downloading until the worker returns and
  // fetched clears it.
  if (const auto task = tasks_.find(id); task != tasks_.end()) task->second->stop.request_stop();
}

void BSDLModel::dismissFailure(const std::string& id) {
  const auto found = operations->find(id);
  // A running operation is kept, since removing it would hide a fetch that still goes on.
  if (found != operations->end() && !found->second.downloading) setOperation(id, std::nullopt);
}

void BSDLModel::remove(const Row& row) {
  if (!row.entry) return;
  const auto removed = store.remove(*row.entry);
  setOperation(row.id, removed ? std::nullopt : std::optional(Operation::failed(failureMessage(removed.error()))));
  reload();
}

// Several devices can share one chip ID, so all that fit are collected and then told apart by
// package. Candidates are tried in database order: one wins if its id contains a package name from
// the file, or if the file's entity ends with one of its packages, as "ABC_SG48" does with "sg48".
// If none stands out, the first candidate is returned.
const DeviceEntry* BSDLModel::deviceMatchingIDCODE(const BSDL& bsdl) const {
  if (!database || !bsdl.idcode) return nullptr;
  std::vector<const DeviceEntry*> candidates;
  for (const auto& device : database->devices)
    if (const auto value = device.idcode ? parseIDCODEText(*device.idcode) : std::nullopt;
        value && idcodeFits(*bsdl.idcode, *value))
      candidates.push_back(&device);
  if (candidates.size() <= 1) return candidates.empty() ? nullptr : candidates.front();
  std::vector<std::string> packages;
  if (bsdl.defaultPackage) packages.push_back(normalized(*bsdl.defaultPackage));
  std::vector<std::string> maps;
  for (const auto& [name, map] : bsdl.pinMaps) maps.push_back(name);
  // Sorted so that the order of the names doesn't depend on how pinMaps is iterated.
  std::ranges::sort(maps);
  for (const auto& name : maps) packages.push_back(normalized(name));
  const auto entity = normalized(bsdl.entity);
  for (const auto* device : candidates) {
    const auto id = normalized(device->id);
    // An empty name would be found in every id and make the first candidate win, hence the test
    // here and in the loop below.
    for (const auto& package : packages)
      if (!package.empty() && id.find(package) != std::string::npos) return device;
    for (const auto& package : device->packages)
      if (const auto name = normalized(package); !name.empty() && entity.ends_with(name)) return device;
  }
  return candidates.front();
}

// The longest id wins, and the first one among equals: for "ABC12345_CB81", the id "ABC12345"
// beats "ABC1234". Containment counts both ways, so the entity "UP5K" also finds "ICE40UP5K". Ids
// under four characters are passed over because they would turn up in too many names.
const DeviceEntry* BSDLModel::deviceGuessedFromEntity(std::string_view entityName) const {
  if (!database) return nullptr;
  const auto entity = normalized(entityName);
  const DeviceEntry* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& device : database->devices) {
    const auto id = normalized(device.id);
    if (id.size() < 4 || id.size() <= bestLength) continue;
    if (entity.find(id) != std::string::npos || id.find(entity) != std::string::npos) {
      best = &device;
      bestLength = id.size();
    }
  }
  return best;
}

void BSDLModel::importFile(const std::filesystem::path& file) {
  importError.set(std::nullopt);
  const auto bytes = readFile(file);
  if (!bytes) return importError.set("The file couldn't be stored: " + bytes.error().message()), void();
  auto parsed = BSDLStore::parseFile(*bytes);
  if (!parsed) return importError.set(failureMessage(parsed.error())), void();
  // An entity the database names settles the device, so the file is stored without a question.
  if (database)
    for (const auto& device : database->devices)
      for (const auto& source : device.bsdl.value_or(std::vector<BSDLSource>{}))
        if (equalIgnoringASCIICase(source.entity, parsed->entity)) return storeImport(file, &device, source.package);
  // A chip ID match goes before a guess from the name, and the last field records which of them it
  // was. With neither, the import still waits, without a proposed device.
  const auto* matched = deviceMatchingIDCODE(*parsed);
  const auto* proposal = matched ? matched : deviceGuessedFromEntity(parsed->entity);
  pendingImport.set(PendingImport{file, parsed->entity, parsed->defaultPackage,
                                  proposal ? std::optional(deviceKey(*proposal)) : std::nullopt, matched != nullptr});
}

std::optional<std::string> BSDLModel::importFileFor(const std::filesystem::path& file, const DeviceEntry& device,
                                                    std::optional<std::string> package) {
  const auto bytes = readFile(file);
  if (!bytes) return "The file couldn't be read: " + bytes.error().message();
  const auto parsed = BSDLStore::parseFile(*bytes);
  if (!parsed) return failureMessage(parsed.error());
  // The IDs are compared only when both the database and the file give one that can be read;
  // otherwise the import goes on.
  if (const auto value = device.idcode ? parseIDCODEText(*device.idcode) : std::nullopt;
      parsed->idcode && value && !idcodeFits(*parsed->idcode, *value))
    return "The file describes " + parsed->entity + ", whose chip ID isn't the " + device.displayName + "'s.";
  // storeImport reports through importError, so it is cleared first; what is read back below then
  // belongs to this import alone.
  importError.set(std::nullopt);
  storeImport(file, &device, std::move(package));
  return importError.get();
}

void BSDLModel::confirmImport() {
  if (!pendingImport.get()) return;
  // Copied before the reset, which would otherwise take away the values still needed. A key that
  // no longer finds a device stores the file without one.
  const auto pending = *pendingImport.get();
  pendingImport.set(std::nullopt);
  storeImport(pending.file, deviceWithKey(pending.deviceKey), pending.package);
}

// Reads and parses the file again, as a pending import keeps only its path. The lambda gathers the
// failures of all steps in one result: either the row's id or the reason.
void BSDLModel::storeImport(const std::filesystem::path& file, const DeviceEntry* device,
                            std::optional<std::string> package) {
  const auto added = std::chrono::floor<std::chrono::seconds>(now());
  const auto stored = [&]() -> std::expected<std::string, BSDLStore::Failure> {
    const auto bytes = readFile(file);
    if (!bytes) return std::unexpected(BSDLStore::Failure::storage(bytes.error().message()));
    auto bsdl = BSDLStore::parseFile(*bytes);
    if (!bsdl) return std::unexpected(bsdl.error());
    // If the database names a source for this device and package, the file must have that entity.
    // Without such a source any entity is accepted.
    if (device)
      if (const auto source = BSDLSource::forDevice(*device, package);
          source && !equalIgnoringASCIICase(source->entity, bsdl->entity))
        return std::unexpected(BSDLStore::Failure{BSDLStore::Failure::WrongEntity{source->entity, bsdl->entity}});
    // The checksum is taken from the same bytes that go to the store, and a package given by the
    // caller goes before the file's default.
    const BSDLStore::Entry entry{bsdl->entity,
                                 device ? std::optional(deviceKey(*device)) : std::nullopt,
                                 package ? package : bsdl->defaultPackage,
                                 BSDLStore::Entry::Origin::imported,
                                 Sha256::of(*bytes),
                                 fileURLText(std::filesystem::absolute(file).string()),
                                 added};
    if (auto made = store.ensureFolder(); !made) return std::unexpected(made.error());
    if (auto written = store.add(*bytes, entry); !written) return std::unexpected(written.error());
    return asciiUpper(bsdl->entity);
  }();
  // A success also clears an older failure shown on the same row.
  if (stored) setOperation(*stored, std::nullopt);
  else importError.set(failureMessage(stored.error()));
  reload();
}

}  // namespace quarnel
