/*
 * Reads and writes the record that describes an installed toolchain, and measures the disk space
 * its folder takes. Loading goes from size-limited text through JSON decoding to checks against
 * the folder and the store; a failure at any of these yields nothing rather than an error.
 */
#include "tools/InstalledToolchain.hpp"

#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "tools/ToolchainStore.hpp"

#include <sys/stat.h>

namespace quarnel {

namespace {
// A record is a few hundred bytes; anything far larger is not one.
constexpr std::int64_t recordSizeLimit = 1 << 20;
}  // namespace

void readJson(JsonIn& in, InstalledToolchain::Record& record) {
  in.required("package", record.package);
  in.required("version", record.version);
  in.required("host", record.host);
  in.required("sha256", record.sha256);
  in.required("source", record.source);
  std::string installed;
  in.required("installed", installed);
  in.optional("revision", record.revision);
  // The date is parsed only once the fields have been read without failure, so an earlier error
  // isn't replaced by one about the date.
  if (in.failed()) return;
  const auto date = parseWholeSecondsUTC(installed);
  if (!date) return in.fail(JsonError::Kind::dataCorrupted, "\"installed\" is not a date-time like 2025-01-07T09:30:00Z.");
  record.installed = *date;
}

void writeJson(JsonOut& out, const InstalledToolchain::Record& record) {
  out.put("package", record.package);
  out.put("version", record.version);
  out.put("host", record.host);
  out.put("sha256", record.sha256);
  out.put("source", record.source);
  out.put("installed", iso8601(record.installed));
  out.put("revision", record.revision);
}

std::string recordText(const InstalledToolchain::Record& record) {
  return prettyJSONString(encodeJson(record, DateStrategy::iso8601));
}

std::optional<InstalledToolchain> InstalledToolchain::load(const std::filesystem::path& folder,
                                                          const ToolchainStore& store) {
  auto text = readFileLimited(folder / recordFileName, recordSizeLimit);
  if (!text) return std::nullopt;
  auto record = decodeJsonText<Record>(*text, DateStrategy::iso8601);
  // A path ending in a slash has an empty filename, so a record with a version wouldn't match it.
  if (!record || record->version != folder.filename().string()) return std::nullopt;
  // A store that names no package accepts a record of any.
  if (store.package && record->package != *store.package) return std::nullopt;
  return InstalledToolchain{std::move(*record), folder};
}

std::uint64_t InstalledToolchain::allocatedSize(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
  std::uint64_t total = 0;
  // An error ends the walk, and the total so far is returned.
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    struct stat info;
    // lstat doesn't follow links, so a link's target isn't counted through it. Blocks are units of
    // 512 bytes: a one-byte file holding 8 blocks adds 4096.
    if (::lstat(walk->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      total += std::uint64_t(info.st_blocks) * 512;
  }
  return total;
}

}  // namespace quarnel
