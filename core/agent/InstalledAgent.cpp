/*
 * Stores and checks the record that sits beside an installed agent program. Loading goes from the
 * size-limited file text through readJson to a record, which is then held against the folder, the
 * package and the program on disk; every failed check ends in the same empty result. The writing
 * side uses the same keys, so both must change together.
 */
#include "agent/InstalledAgent.hpp"

#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "support/URLText.hpp"
#include "tools/ToolResolver.hpp"

namespace quarnel {

namespace {
// A record is a few hundred bytes; anything far larger is not one.
constexpr std::int64_t recordSizeLimit = 1 << 20;
}  // namespace

void readJson(JsonIn& in, InstalledAgent::Record& record) {
  in.required("package", record.package);
  in.required("version", record.version);
  in.required("host", record.host);
  in.required("executable", record.executable);
  in.required("sha256", record.sha256);
  in.optional("signingTeam", record.signingTeam);
  in.required("source", record.source);
  std::string installed;
  in.required("installed", installed);
  // Stops before the checks below judge fields that were never filled.
  if (in.failed()) return;
  if (!isURLText(record.source)) return in.fail(JsonError::Kind::dataCorrupted, "\"source\" is not a URL.");
  const auto date = parseWholeSecondsUTC(installed);
  if (!date) return in.fail(JsonError::Kind::dataCorrupted, "\"installed\" is not a date-time like 2026-03-01T12:00:00Z.");
  record.installed = *date;
}

void writeJson(JsonOut& out, const InstalledAgent::Record& record) {
  out.put("package", record.package);
  out.put("version", record.version);
  out.put("host", record.host);
  out.put("executable", record.executable);
  out.put("sha256", record.sha256);
  out.put("signingTeam", record.signingTeam);
  out.put("source", record.source);
  out.put("installed", iso8601(record.installed));
}

std::string InstalledAgent::recordText(const Record& record) { return prettyJSONString(encodeJson(record)); }

// A plain join that relies on load having passed the relative path through safeJoin; a value built
// by hand has had no such check.
std::filesystem::path InstalledAgent::executable() const { return folder / record.executable; }

std::optional<InstalledAgent> InstalledAgent::load(const std::filesystem::path& folder, std::string_view package) {
  const auto text = readFileLimited(folder / recordName, recordSizeLimit);
  if (!text) return std::nullopt;
  auto record = decodeJsonText<Record>(*text);
  // The folder name is the version: a record saying "2.1.207" loads only from a folder named
  // "2.1.207". A path with a trailing slash has an empty file name and so does not match.
  if (!record || record->version != folder.filename().string() || record->package != package) return std::nullopt;
  // Joined, not appended: an absolute path would replace the folder.
  const auto program = safeJoin(folder, record->executable);
  if (!program || !ToolResolver::isExecutableFile(*program)) return std::nullopt;
  return InstalledAgent{std::move(*record), folder};
}

}  // namespace quarnel
