/*
 * Keeps BSDL files in one folder beside an index.json that describes them, and words the store's
 * failures for the user. The index is read from disk again for every call that needs it. add() and
 * remove() go through rawIndex(), which reports an unreadable index, change the file on disk and
 * then rewrite the whole index. Lookups go through loadIndex(), which treats an unreadable index
 * as empty and hides entries whose file is gone.
 */
#include "jtag/BSDLStore.hpp"

#include "jtag/BSDLParser.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/UserFolders.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using StoreFailure = BSDLStore::Failure;

}  // namespace

std::string BSDLStore::Failure::message() const {
  // std::visit needs the same return type from every lambda, so those that return a bare literal
  // spell out std::string. An alternative without a lambda here doesn't compile.
  return std::visit(
      Overloaded{
          [](const Download& c) { return "The download failed: " + c.message; },
          [](const Changed&) -> std::string {
            return "The vendor's file isn't the one Quarnel checked (its SHA-256 differs): it may have been updated. "
                   "Download it from the vendor's page and import it.";
          },
          [](const Unreadable& c) { return "The file isn't a usable BSDL file: " + c.message; },
          [](const WrongEntity& c) { return "The file describes " + c.found + ", not " + c.expected + "."; },
          [](const Storage& c) { return "The file couldn't be stored: " + c.message; },
          [](const VivadoHost& c) { return "The file couldn't be copied from the Vivado host: " + c.message; },
          [](const Cancelled&) -> std::string { return "Cancelled."; },
          [](const NoVivadoHost&) -> std::string {
            return "The file ships with Vivado: set up the Vivado host in Settings > Toolchains, then get it again.";
          },
      },
      value);
}

void readJson(JsonIn& in, BSDLStore::Entry& entry) {
  // Read as text first, so that its spelling can be compared with what iso8601() writes for the
  // parsed date.
  std::string added;
  in.required("added", added);
  in.optional("device", entry.device);
  in.required("entity", entry.entity);
  in.required("origin", entry.origin);
  in.optional("package", entry.package);
  in.required("sha256", entry.sha256);
  in.required("source", entry.source);
  if (in.failed()) return;
  // Whole seconds and "Z" only: a date with a fraction is no index date.
  const auto date = parseISO8601(added);
  if (!date || iso8601(*date) != added) return in.fail(JsonError::Kind::dataCorrupted, "The date isn't whole seconds in UTC.");
  entry.added = *date;
}

// The keys have to match those in readJson(); renaming one here alone would make the stored index
// undecodable or lose the field.
void writeJson(JsonOut& out, const BSDLStore::Entry& entry) {
  out.put("added", iso8601(entry.added));
  out.put("device", entry.device);
  out.put("entity", entry.entity);
  out.put("origin", entry.origin);
  out.put("package", entry.package);
  out.put("sha256", entry.sha256);
  out.put("source", entry.source);
}

BSDLStore BSDLStore::shared() { return {UserFolders::fromEnvironment().data / "BSDL"}; }

std::string BSDLStore::fileName(std::string_view entity) {
  std::string name;
  for (const char32_t c : Utf8::decode(entity)) {
    // Upper case makes the file name agree with the index, where entities are compared ignoring
    // ASCII case.
    const char32_t upper = c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
    const bool kept = (upper >= U'A' && upper <= U'Z') || (upper >= U'0' && upper <= U'9') || upper == U'_' || upper == U'-';
    // Works per code point, so a character of several bytes becomes a single "_". Dots and path
    // separators are replaced as well: "ab/c.1" gives "AB_C_1.bsd".
    name += kept ? char(upper) : '_';
  }
  return name + ".bsd";
}

std::expected<BSDL, StoreFailure> BSDLStore::parseFile(std::string_view bytes) {
  const auto text = TextFile::decoded(std::string(bytes));
  auto parsed = BSDLParser::parse(text);
  if (!parsed) return std::unexpected(StoreFailure{StoreFailure::Unreadable{parsed.error().description()}});
  return std::move(*parsed);
}

// entryForDevice() compares this text exactly with an entry's `device`, so a change of form would
// leave stored entries unmatched.
std::string BSDLStore::deviceKey(const DeviceEntry& device) { return device.family + "/" + device.id; }

std::expected<std::vector<BSDLStore::Entry>, StoreFailure> BSDLStore::rawIndex() const {
  const auto path = root / "index.json";
  std::error_code error;
  // No index yet means an empty store and not a failure, which lets the first add() create it.
  if (!fs::exists(path, error)) return std::vector<Entry>{};
  const auto bytes = readFile(path);
  if (!bytes) return std::unexpected(StoreFailure::storage(bytes.error().message()));
  auto entries = decodeJsonText<std::vector<Entry>>(*bytes, DateStrategy::iso8601);
  if (!entries)
    return std::unexpected(StoreFailure::storage(path.string() + " can't be read (" + entries.error().description() +
                                   "), so it is left as it is."));
  return std::move(*entries);
}

std::vector<BSDLStore::Entry> BSDLStore::loadIndex() const {
  // Since a failure becomes an empty list here, this result must not be written back: it would
  // wipe an index that merely couldn't be read.
  auto entries = rawIndex().value_or(std::vector<Entry>{});
  std::error_code error;
  // Drops entries without a file from this copy; the index on disk keeps them.
  std::erase_if(entries, [&](const Entry& e) { return !fs::exists(filePath(e.entity), error); });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.entity < b.entity; });
  return entries;
}

std::optional<BSDLStore::Entry> BSDLStore::entryForEntity(std::string_view entity) const {
  for (auto& entry : loadIndex())
    if (equalIgnoringASCIICase(entry.entity, entity)) return entry;
  return std::nullopt;
}

std::optional<BSDLStore::Entry> BSDLStore::entryForDevice(const DeviceEntry& device,
                                                          const std::optional<std::string>& package) const {
  // The entity that BSDLSource names for this device and package comes first, if it is stored.
  // After that, entries with the same device key are tried.
  if (const auto source = BSDLSource::forDevice(device, package))
    if (auto entry = entryForEntity(source->entity)) return entry;
  const auto key = deviceKey(device);
  std::vector<Entry> collected;
  for (auto& entry : loadIndex())
    if (entry.device == key) collected.push_back(std::move(entry));
  if (package)
    for (const auto& entry : collected)
      if (entry.package && equalIgnoringASCIICase(*entry.package, *package)) return entry;
  // An entry that states no package is the next choice, whether or not the caller named one.
  for (const auto& entry : collected)
    if (!entry.package) return entry;
  // With a package asked for, an entry for a different one isn't offered, as its pins could
  // differ. Without one, the first entry in entity order is taken.
  if (package || collected.empty()) return std::nullopt;
  return collected.front();
}

std::expected<void, StoreFailure> BSDLStore::ensureFolder() const {
  std::error_code error;
  fs::create_directories(root, error);  // writes: the BSDL files the user keeps, in the user's data folder
  // A folder that already exists sets no error, so this can be called repeatedly.
  if (error) return std::unexpected(StoreFailure::storage(FileError{root.string(), error}.message()));
  return {};
}

std::expected<void, StoreFailure> BSDLStore::writeIndex(std::vector<Entry> entries) const {
  // Sorted by entity, so the file doesn't depend on the order in which entries were added.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.entity < b.entity; });
  const auto text = prettyJSONString(entries, DateStrategy::iso8601);
  // writes: the BSDL files the user keeps, in the user's data folder
  if (auto written = writeFileAtomically(root / "index.json", text); !written)
    return std::unexpected(StoreFailure::storage(written.error().message()));
  return {};
}

std::expected<void, StoreFailure> BSDLStore::add(std::string_view bytes, const Entry& entry) const {
  // The index is read first: an index that can't be decoded would
  // otherwise be rewritten without every entry it holds.
  auto entries = rawIndex();
  if (!entries) return std::unexpected(entries.error());
  // writes: the BSDL files the user keeps, in the user's data folder
  if (auto written = writeFileAtomically(filePath(entry.entity), bytes); !written)
    return std::unexpected(StoreFailure::storage(written.error().message()));
  // Adding an entity again replaces its entry, even when the case differs. This runs after the
  // file is written, so a failed write leaves the index as it was.
  std::erase_if(*entries, [&](const Entry& e) { return equalIgnoringASCIICase(e.entity, entry.entity); });
  entries->push_back(entry);
  return writeIndex(std::move(*entries));
}

std::expected<void, StoreFailure> BSDLStore::remove(const Entry& entry) const {
  auto entries = rawIndex();
  if (!entries) return std::unexpected(entries.error());
  // A file that is already gone isn't a failure, and its entry is still removed. symlink_status()
  // doesn't follow links, so a link with no target is deleted too. If deletion fails, the index
  // stays unchanged and the call can be repeated.
  const auto path = filePath(entry.entity);
  std::error_code error;
  // writes: the BSDL files the user keeps, in the user's data folder
  if (fs::symlink_status(path, error).type() != fs::file_type::not_found && !fs::remove(path, error) && error)
    return std::unexpected(StoreFailure::storage(FileError{path.string(), error}.message()));
  std::erase_if(*entries, [&](const Entry& e) { return equalIgnoringASCIICase(e.entity, entry.entity); });
  return writeIndex(std::move(*entries));
}

}  // namespace quarnel
