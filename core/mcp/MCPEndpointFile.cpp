#include "mcp/MCPEndpointFile.hpp"

#include "mcp/JSONValue.hpp"
#include "support/Files.hpp"
#include "support/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quarnel {

namespace {
constexpr std::int64_t maxFileBytes = 65536;

std::unexpected<MCPEndpointFile::Failure> fileFailure(const std::filesystem::path& path, int error = errno) {
  return std::unexpected(MCPEndpointFile::Failure{FileError{path.string(), std::error_code(error, std::generic_category())}});
}

// Creates missing folders one by one so that each new one is 0700 from the
// start; existing folders are left as they are.
bool makeFolders(const std::filesystem::path& folder) {
  if (folder.empty() || std::filesystem::is_directory(folder)) return true;
  if (!makeFolders(folder.parent_path())) return false;
  // writes: the endpoint record in the user's runtime folder
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}
}  // namespace

MCPEndpointFile::MCPEndpointFile(int port, std::string t, std::int32_t p)
    : url("http://127.0.0.1:" + std::to_string(port) + "/mcp"), token(std::move(t)), pid(p) {}

std::string MCPEndpointFile::encoded() const {
  return JSONValue::object({{"url", url}, {"token", token}, {"pid", std::int64_t(pid)}}).encodedData();
}

std::expected<void, MCPEndpointFile::Failure> MCPEndpointFile::write(const std::filesystem::path& destination) const {
  const auto folder = destination.parent_path();
  if (!makeFolders(folder)) return fileFailure(folder);
  const auto temporary = folder / (".mcp-endpoint-" + Uuid::random().upperText() + ".tmp");
  // writes: the endpoint record in the user's runtime folder
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fileFailure(temporary);
  // The mode given to open is narrowed by the umask; the token needs 0600.
  // writes: the endpoint record in the user's runtime folder
  const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, encoded()) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  // writes: the endpoint record in the user's runtime folder
  if (!written || ::rename(temporary.c_str(), destination.c_str()) != 0) {
    const int failure = written ? errno : error;
    ::unlink(temporary.c_str());  // writes: the endpoint record in the user's runtime folder
    return fileFailure(written ? destination : temporary, failure);
  }
  return {};
}

std::expected<void, MCPEndpointFile::Failure> MCPEndpointFile::makeFolder(const std::filesystem::path& folder) {
  if (!makeFolders(folder)) return fileFailure(folder);
  return {};
}

std::expected<MCPEndpointFile, MCPEndpointFile::Failure> MCPEndpointFile::read(const std::filesystem::path& source) {
  auto bytes = readFileLimited(source, maxFileBytes);
  if (!bytes) {
    if (auto* error = std::get_if<FileError>(&bytes.error())) return std::unexpected(Failure{*error});
    return std::unexpected(Failure{Failure::Unreadable{source.string(), "it is too large."}});
  }
  return decode(source, *bytes);
}

std::expected<MCPEndpointFile, MCPEndpointFile::Failure> MCPEndpointFile::readOwned(const std::filesystem::path& source) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fileFailure(source);
  struct stat info {};
  std::string bytes;
  bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
              info.st_size <= maxFileBytes;
  if (ours) {
    bytes.resize(std::size_t(info.st_size));
    ssize_t n = 0;
    do n = ::read(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    ours = n >= 0;
    bytes.resize(ours ? std::size_t(n) : 0);
  }
  ::close(fd);
  if (!ours) return std::unexpected(Failure{Failure::Unreadable{source.string(), "it is not a file of this user."}});
  return decode(source, bytes);
}

std::expected<MCPEndpointFile, MCPEndpointFile::Failure> MCPEndpointFile::decode(const std::filesystem::path& source,
                                                                                 std::string_view bytes) {
  auto value = JSONValue::parse(bytes);
  if (!value) return std::unexpected(Failure{Failure::Unreadable{source.string(), value.error().description()}});
  const auto url = value->member("url").and_then([](const JSONValue& v) { return v.stringValue(); });
  const auto token = value->member("token").and_then([](const JSONValue& v) { return v.stringValue(); });
  const Json* pid = value->find("pid");
  // A pid out of range would otherwise be cut to another process's.
  if (!url || !token || !pid || jsonKind(*pid) != JSONValue::Kind::integer ||
      !std::in_range<std::int32_t>(pid->get<std::int64_t>()))
    return std::unexpected(Failure{Failure::Unreadable{source.string(), "a key is missing or of the wrong type."}});
  MCPEndpointFile file;
  file.url = *url;
  file.token = *token;
  file.pid = std::int32_t(pid->get<std::int64_t>());
  return file;
}

}  // namespace quarnel
