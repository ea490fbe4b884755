/*
 * Turns the JSON text of an index into plain values and answers what can be installed from it.
 * Text enters through decode, which runs the readJson overloads from the document down to its
 * downloads and then checks the schema. The queries work on the decoded packages without changing
 * them: toolchainReleases picks the download for a host and sorts by version, the toolchain and
 * agent lookups rely on that order, and packReleases makes its own pass for packs.
 */
#include "packages/PackageIndex.hpp"

#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "support/URLText.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// The URL is tested only while the reader has not failed, so a missing or mistyped value keeps its
// own account instead of being reported as an unusable URL.
void readURL(JsonIn& in, std::string_view key, std::string& url) {
  in.required(key, url);
  if (!in.failed() && !isURLText(url))
    in.fail(JsonError::Kind::dataCorrupted, "The value of \"" + std::string(key) + "\" is not a usable URL.");
}

// An absent URL is accepted and stays empty; one that is present must pass the same test as a
// required one.
void readURL(JsonIn& in, std::string_view key, std::optional<std::string>& url) {
  in.optional(key, url);
  if (!in.failed() && url && !isURLText(*url))
    in.fail(JsonError::Kind::dataCorrupted, "The value of \"" + std::string(key) + "\" is not a usable URL.");
}

// Strict: equal versions are not newer than each other. The sort below needs that, and
// packReleases uses it to keep the earlier of two equals.
bool newer(std::string_view a, std::string_view b) { return numericCompare(a, b) > 0; }

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::set<PackageIndex::PackageType>& PackageIndex::PackageType::packTypes() {
  static const std::set<PackageType> types{boards(), library()};
  return types;
}

// The lambdas must cover every alternative of the variant, or this stops compiling. The qualified
// name is needed because the member caseText hides the free function.
std::string PackageIndex::DecodeError::caseText() const {
  return std::visit(Overloaded{[](const Malformed& m) { return quarnel::caseText("malformed", m.description); },
                               [](const NewerSchema& n) { return quarnel::caseText("newerSchema", n.schema); }},
                    reason);
}

// Settled by the preprocessor: every build that isn't for aarch64 gets the x86_64 text. It is
// looked up in a version's hosts by exact match, so it has to be spelled as the index spells its
// keys.
std::string_view PackageIndex::hostTriple() {
#if defined(__aarch64__)
  return "aarch64-unknown-linux-gnu";
#else
  return "x86_64-unknown-linux-gnu";
#endif
}

void readJson(JsonIn& in, PackageIndex::Download& d) {
  readURL(in, "url", d.url);
  in.required("sha256", d.sha256);
  in.required("size", d.size);
}

void writeJson(JsonOut& out, const PackageIndex::Download& d) {
  out.put("url", d.url);
  out.put("sha256", d.sha256);
  out.put("size", d.size);
}

void readJson(JsonIn& in, PackageIndex::Version& v) {
  in.required("version", v.version);
  in.optional("minAppVersion", v.minAppVersion);
  in.optional("download", v.download);
  // Read through an optional because the member is a plain map: an absent key becomes an empty
  // map, and later code needs no separate case for it.
  std::optional<std::map<std::string, PackageIndex::Download>> hosts;
  in.optional("hosts", hosts);
  v.hosts = hosts.value_or(std::map<std::string, PackageIndex::Download>{});
  in.optional("tested", v.tested);
  in.optional("boards", v.boards);
  in.optional("usb", v.usb);
  in.optional("cores", v.cores);
  std::optional<std::map<std::string, std::string>> required;
  in.optional("requires", required);
  v.required = required.value_or(std::map<std::string, std::string>{});
  in.optional("revision", v.revision);
  in.optional("notes", v.notes);
}

void writeJson(JsonOut& out, const PackageIndex::Version& v) {
  out.put("version", v.version);
  out.put("minAppVersion", v.minAppVersion);
  out.put("download", v.download);
  // An empty map is left out, which reads back as the same empty map; the same goes for "requires"
  // below.
  if (!v.hosts.empty()) out.put("hosts", v.hosts);
  out.put("tested", v.tested);
  out.put("boards", v.boards);
  out.put("usb", v.usb);
  out.put("cores", v.cores);
  if (!v.required.empty()) out.put("requires", v.required);
  out.put("revision", v.revision);
  out.put("notes", v.notes);
}

void readJson(JsonIn& in, PackageIndex::Package& p) {
  in.required("id", p.id);
  // Any text is accepted as a type, so a package of an unfamiliar type doesn't spoil the document;
  // it is merely passed over by queries that ask for other types.
  std::string type;
  in.required("type", type);
  p.type = std::move(type);
  in.optional("name", p.name);
  in.optional("description", p.description);
  readURL(in, "documentation", p.documentation);
  in.optional("maintainer", p.maintainer);
  in.optional("signingTeam", p.signingTeam);
  in.required("versions", p.versions);
}

void writeJson(JsonOut& out, const PackageIndex::Package& p) {
  out.put("id", p.id);
  out.put("type", p.type.rawValue);
  out.put("name", p.name);
  out.put("description", p.description);
  out.put("documentation", p.documentation);
  out.put("maintainer", p.maintainer);
  out.put("signingTeam", p.signingTeam);
  out.put("versions", p.versions);
}

void readJson(JsonIn& in, PackageIndex& index) {
  in.required("schema", index.schema);
  in.required("name", index.name);
  in.required("generated", index.generated);
  in.requiredList("packages", index.packages);
}

void writeJson(JsonOut& out, const PackageIndex& index) {
  out.put("schema", index.schema);
  out.put("name", index.name);
  out.put("generated", index.generated);
  out.put("packages", index.packages);
}

std::expected<PackageIndex, PackageIndex::DecodeError> PackageIndex::decode(std::string_view bytes) {
  // The whole document first: unlike other documents, an index is not
  // probed for its schema alone.
  auto index = decodeJsonText<PackageIndex>(bytes);
  // Malformed is tested first, as the schema can be relied on only after a full read. A
  // well-formed document with schema 2 then gives newerSchema(2), since 2 > 1.
  if (!index) return std::unexpected(DecodeError{DecodeError::Malformed{index.error().description()}});
  if (index->schema > currentSchema) return std::unexpected(DecodeError{DecodeError::NewerSchema{index->schema}});
  return std::move(*index);
}

// The pointer leads into packages: it is null when no id matches, and it dangles once the vector
// is changed or the index is gone.
const PackageIndex::Package* PackageIndex::package(std::string_view id) const {
  const auto found = std::ranges::find(packages, id, &Package::id);
  return found == packages.end() ? nullptr : &*found;
}

std::vector<PackageIndex::ToolchainRelease> PackageIndex::toolchainReleases(std::string_view packageId,
                                                                            std::string_view type,
                                                                            std::string_view host) const {
  std::vector<ToolchainRelease> releases;
  const Package* found = package(packageId);
  // Only the first package with the id counts. If its type differs the result is empty, even when
  // a later package has the same id and the right type.
  if (!found || found->type.rawValue != type) return releases;
  for (const auto& version : found->versions) {
    std::optional<Download> download = version.download;
    // The host's own entry replaces the general download. A version with neither is dropped: one
    // that lists just an aarch64 entry gives nothing for an x86_64 host.
    if (const auto forHost = version.hosts.find(std::string(host)); forHost != version.hosts.end())
      download = forHost->second;
    if (!download) continue;
    releases.push_back({version.version, *download, version.tested.value_or(false), version.required,
                        version.revision.value_or(1)});
  }
  // Stable, so equal versions stay in document order. The choice made by recommended depends on
  // the newest being first.
  std::ranges::stable_sort(releases, [](const auto& a, const auto& b) { return newer(a.version, b.version); });
  return releases;
}

namespace {

// Expects the list newest first, so the first tested release is also the newest tested one. With
// 3.0 untested, 2.1 tested and 2.0 tested it gives 2.1; with none tested it gives 3.0.
std::optional<PackageIndex::ToolchainRelease> recommended(std::vector<PackageIndex::ToolchainRelease> releases) {
  if (releases.empty()) return std::nullopt;
  const auto tested = std::ranges::find_if(releases, &PackageIndex::ToolchainRelease::tested);
  return tested != releases.end() ? *tested : releases.front();
}

}  // namespace

// The host comes first here, but last in the sibling queries. Both are string views, so swapped
// arguments would still compile and simply find nothing.
std::optional<PackageIndex::ToolchainRelease> PackageIndex::preferredToolchainRelease(
    std::string_view host, std::string_view packageId) const {
  return recommended(toolchainReleases(packageId, "toolchain", host));
}

std::optional<PackageIndex::ToolchainRelease> PackageIndex::agentRelease(std::string_view packageId,
                                                                         std::string_view host) const {
  return recommended(toolchainReleases(packageId, "agent", host));
}

// The set merges repeated versions and orders them as plain text, not by version; use it for
// membership, not to find the newest.
std::set<std::string> PackageIndex::testedToolchainVersions(std::string_view packageId,
                                                            std::string_view host) const {
  std::set<std::string> versions;
  for (const auto& release : toolchainReleases(packageId, "toolchain", host))
    if (release.tested) versions.insert(release.version);
  return versions;
}

std::vector<PackageIndex::PackRelease> PackageIndex::packReleases(const std::set<PackageType>& types,
                                                                  std::string_view appVersion) const {
  std::vector<PackRelease> releases;
  for (const auto& package : packages) {
    if (!types.contains(package.type)) continue;
    const Version* chosen = nullptr;
    for (const auto& version : package.versions) {
      // Only the general download counts for packs; entries in hosts are not looked at. This test
      // also makes the dereference of chosen->download below valid.
      if (!version.download) continue;
      // An equal minimum passes: application 1.4 may take a version that asks for 1.4, but not one
      // that asks for 1.5, and an older version can then still be chosen.
      if (version.minAppVersion && newer(*version.minAppVersion, appVersion)) continue;
      if (!chosen || newer(version.version, chosen->version)) chosen = &version;
    }
    // Package, version and download are copied, so the releases may outlive the index.
    if (chosen) releases.push_back({package, *chosen, *chosen->download});
  }
  return releases;
}

}  // namespace quarnel
