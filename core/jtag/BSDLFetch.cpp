// The two ways a device's BSDL file is fetched into the store: from the
// vendor's download address, checked against the device data, and over
// ssh from the Vivado installation of the remote build host.

#include "jtag/BSDLStore.hpp"

#include "packages/FileDownload.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "support/ShellQuoted.hpp"
#include "support/TextCompare.hpp"
#include "support/URLText.hpp"
#include "support/Uuid.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using StoreFailure = BSDLStore::Failure;

/// Removes the temporary download file on every way out.
struct TemporaryFile {
  fs::path path;
  // Runs on success too, because the store is given the bytes and not this file. The error_code
  // overload doesn't throw, which matters in a destructor, and a file that was never created is no
  // error.
  ~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path, ignored);  // writes: a download into the user's BSDL store
  }
};

// Drops the fraction of a second, so an entry's time is a whole number of seconds.
Date wholeSecond(Date now) { return std::chrono::floor<std::chrono::seconds>(now); }

// The check both routes share before anything is stored: the bytes must parse, and the entity they
// declare must be the one asked for, ignoring ASCII case. On success the file's own spelling of
// the entity is kept, and the entries use it.
std::expected<BSDL, StoreFailure> checkedFile(std::string_view bytes, const BSDLSource& source) {
  auto bsdl = BSDLStore::parseFile(bytes);
  if (!bsdl) return bsdl;
  if (!equalIgnoringASCIICase(bsdl->entity, source.entity))
    return std::unexpected(StoreFailure{StoreFailure::WrongEntity{source.entity, bsdl->entity}});
  return bsdl;
}

// Words a failed fetch for the user. A missing remote file is tested first, then the known ssh
// failures, and only then the timeout or the bare exit status.
std::string sshFailureText(const Runner::Result& run, std::string_view standardError, const RemoteHost& host,
                           const std::string& remotePath) {
  if (standardError.find("No such file") != std::string_view::npos)
    return remotePath + " isn't there (another Vivado version or a different install folder?)";
  // A run ended by a signal has no exit status, so -1 stands in for it.
  const int status = std::holds_alternative<Runner::Signaled>(run.termination)
                         ? -1
                         : std::get<Runner::Exited>(run.termination).status;
  // Reuses the host probe's reading of ssh errors. The standard output is passed as empty, because
  // here it would hold the BSDL file and not a probe's answer.
  const auto parsed = RemoteHost::parseProbe(status, "", standardError);
  // A parsed result means the probe found no ssh failure to explain this. The 30 seconds in the
  // text repeat the limit set in fetchFromVivadoHost, so the two must be changed together.
  if (parsed) return run.timedOut ? "no answer within 30 seconds" : fmt::format("ssh exited with status {}", status);
  using F = RemoteHost::Failure;
  return std::visit(Overloaded{
                        [&](const F::UnknownHostKey&) {
                          return "ssh doesn't know " + host.host + "'s key yet: connect once in a terminal (ssh " +
                                 host.host + ") and accept it.";
                        },
                        [&](const F::ChangedHostKey&) {
                          return host.host + "'s key has changed since the last connection: check it with the host's "
                                             "administrator before removing the old one from known_hosts";
                        },
                        [&](const F::NotAuthorized&) {
                          return host.host + " refused the login (no ssh key, or the key isn't authorized there)";
                        },
                        [](const F::UnknownHost& f) { return f.detail; },
                        [](const F::Unreachable& f) { return f.detail; },
                        [](const F::Failed& f) { return f.detail; },
                        [](const F::NoTools& f) { return "there is no Vivado at " + f.vivado; },
                    },
                    parsed.error().value);
}

}  // namespace

// Goes from download to hash, parse and store, and adds the entry only once each step has
// succeeded. A failure on the way returns early and leaves just the folder behind.
std::expected<BSDLStore::Entry, StoreFailure> BSDLStore::download(const BSDLSource& source, const DeviceEntry& device,
                                                             Date now, std::stop_token stop) const {
  if (!source.url) return std::unexpected(StoreFailure{StoreFailure::Download{"the vendor offers no download for " + source.entity}});
  // The folder has to exist before the download, since the temporary file is written inside it.
  if (auto made = ensureFolder(); !made) return std::unexpected(made.error());
  // The random name keeps downloads running at the same time from writing to one file. Declared
  // before the fetch, it is cleaned up on each return below.
  const TemporaryFile temporary{root / (".download-" + Uuid::random().lowerText())};
  // The device data's size is the most accepted: a longer body is refused
  // while it streams, before anything is hashed.
  const FileDownload::Request request{*source.url, temporary.path, source.size, source.size};
  if (auto fetched = FileDownload::download(request, {}, stop); !fetched) {
    // Cancelling is kept apart from a failed download, so a caller can tell the user's own stop
    // from a fault.
    if (std::holds_alternative<FileDownload::Failure::Cancelled>(fetched.error().reason))
      return std::unexpected(StoreFailure{StoreFailure::Cancelled{}});
    return std::unexpected(StoreFailure{StoreFailure::Download{fetched.error().text()}});
  }
  const auto digest = FileDownload::sha256Hex(temporary.path, stop);
  if (!digest) {
    const auto& reason = digest.error().reason;
    const auto* failed = std::get_if<FileDownload::Failure::Failed>(&reason);
    return std::unexpected(StoreFailure::storage(failed ? caseText("failed", failed->text) : digest.error().text()));
  }
  // Compared before the file is read and parsed, so content that differs from the device data
  // never reaches the parser. The failure carries the expected and the actual hash.
  if (*digest != source.sha256) return std::unexpected(StoreFailure{StoreFailure::Changed{source.sha256, *digest}});
  const auto bytes = readFile(temporary.path);
  if (!bytes) return std::unexpected(StoreFailure::storage(bytes.error().message()));
  const auto bsdl = checkedFile(*bytes, source);
  if (!bsdl) return std::unexpected(bsdl.error());
  const Entry entry{bsdl->entity, deviceKey(device), source.package, Entry::Origin::downloaded, *digest, *source.url,
                    wholeSecond(now)};
  if (auto stored = add(*bytes, entry); !stored) return std::unexpected(stored.error());
  return entry;
}

// Joins the host's Vivado folder and the relative path with one slash: "/opt/v/" and "/opt/v" both
// lead to "/opt/v/data" for the path "data".
std::string BSDLStore::vivadoFilePath(const RemoteHost& host, std::string_view vivadoPath) {
  std::string folder = host.vivadoFolder;
  if (folder.ends_with('/')) folder.pop_back();
  return folder + "/" + std::string(vivadoPath);
}

// Reads the file through ssh into memory, so no temporary file is needed. The hash in the entry is
// worked out from the bytes received, and it is the parse and the entity name that decide whether
// they are accepted.
std::expected<BSDLStore::Entry, StoreFailure> BSDLStore::fetchFromVivadoHost(const BSDLSource& source,
                                                                        const DeviceEntry& device,
                                                                        const std::optional<RemoteHost>& host,
                                                                        const fs::path& ssh, Date now,
                                                                        std::stop_token stop) const {
  if (!source.vivadoPath) return std::unexpected(StoreFailure{StoreFailure::Download{source.entity + " doesn't ship with Vivado"}});
  // An empty result from validate means nothing is wrong with the host. A missing host and an
  // incomplete one give the same failure.
  if (!host || !host->validate().empty()) return std::unexpected(StoreFailure{StoreFailure::NoVivadoHost{}});
  const auto remotePath = vivadoFilePath(*host, *source.vivadoPath);
  // The remote side hands the command to a shell, so the path is quoted to stay one argument even
  // with spaces in it.
  auto request = host->sshRequest(ssh, "cat " + shellSingleQuoted(remotePath), std::chrono::seconds(30));
  // The bytes exactly as the host holds them: a Latin-1 file or one
  // without a final line feed is stored, and hashed, unchanged.
  request.rawStandardOutput = true;
  Collector output;
  const auto run = Runner::run(request, output.handler(), stop);
  // No result at all means the run itself failed; an ssh that ran but reported an error is handled
  // further down.
  if (!run) return std::unexpected(StoreFailure{StoreFailure::VivadoHost{run.error().message()}});
  // Tested before success, so that a stopped run isn't reported as a fault of the host.
  if (run->wasCancelled) return std::unexpected(StoreFailure{StoreFailure::Cancelled{}});
  if (!run->succeeded())
    return std::unexpected(
        StoreFailure{StoreFailure::VivadoHost{sshFailureText(*run, output.text(Runner::Stream::standardError), *host, remotePath)}});
  const auto bytes = output.bytes(Runner::Stream::standardOutput);
  const auto bsdl = checkedFile(bytes, source);
  if (!bsdl) return std::unexpected(bsdl.error());
  // Made only now, so a failed fetch doesn't create the folder; nothing before this point writes
  // to it.
  if (auto made = ensureFolder(); !made) return std::unexpected(made.error());
  // The host goes into the recorded location only if the result is valid as a URL. Otherwise the
  // entry gets a file URL with the path alone.
  const auto location = isURLText("ssh://" + host->host) ? "ssh://" + host->host : std::string("file://");
  const Entry entry{bsdl->entity, deviceKey(device), source.package, Entry::Origin::vivadoHost, Sha256::of(bytes),
                    location + percentEncodedPath(remotePath), wholeSecond(now)};
  if (auto stored = add(bytes, entry); !stored) return std::unexpected(stored.error());
  return entry;
}

}  // namespace quarnel
