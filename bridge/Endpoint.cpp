/*
 * Reads the endpoint file and decides whether what it names is alive and belongs to this user. The
 * checks run from cheap to costly: file ownership and mode, JSON types, the process, the URL, and
 * last the kernel's table of listening sockets. The first failure ends the reading with nothing,
 * without saying which check it was.
 */
#include "bridge/Endpoint.hpp"

#include "bridge/BridgeText.hpp"
#include "bridge/EndpointLocation.hpp"
#include "bridge/Setting.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarnel::bridge {
namespace {

constexpr off_t largestFile = 64 * 1024;

// The checks use fstat on the open descriptor, so they hold for the very file that is read, even
// if the path is replaced meanwhile.
std::optional<std::string> readTrustedFile(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which S_ISREG then refuses.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> contents;
  // Mode 0600 passes; 0640 fails, because 077 covers every group and other bit.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
      (info.st_mode & 077) == 0 && info.st_size <= largestFile) {
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    // A short read counts as failure, so no partial contents get out.
    if (::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) contents = std::move(bytes);
  }
  ::close(fd);
  return contents;
}

// Files under /proc report size 0, so this reads to the end instead of asking for a size. One that
// can't be opened gives an empty text, in which no listener is found.
std::string readProcFile(const char* path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

std::optional<Endpoint> Endpoint::read(const std::filesystem::path& file) {
  auto contents = readTrustedFile(file);
  if (!contents) return std::nullopt;
  auto value = parseJson(*contents);
  if (!value || !value->is_object()) return std::nullopt;
  auto url = value->find("url"), token = value->find("token"), pid = value->find("pid");
  if (url == value->end() || token == value->end() || pid == value->end()) return std::nullopt;
  if (!url->is_string() || !token->is_string() || !pid->is_number_integer()) return std::nullopt;
  auto number = pid->get<std::int64_t>();
  // Checked before narrowing: 4294967297 would otherwise turn into process 1.
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return Endpoint{url->get<std::string>(), token->get<std::string>(), static_cast<std::int32_t>(number)};
}

std::optional<Endpoint> Endpoint::readLive(const std::filesystem::path& file) {
  auto endpoint = read(file);
  if (!endpoint || !processIsOurs(endpoint->pid)) return std::nullopt;
  auto port = loopbackPort(endpoint->url);
  if (!port) return std::nullopt;
  bool ours = listenerBelongsTo(readProcFile("/proc/net/tcp"), *port, ::getuid()) ||
              listenerBelongsTo(readProcFile("/proc/net/tcp6"), *port, ::getuid());
  return ours ? endpoint : std::nullopt;
}

bool processIsOurs(std::int32_t pid) {
  // kill treats zero and negative numbers as process groups, so they are refused first. Signal 0
  // delivers nothing and only tests.
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  struct stat info {};
  auto folder = "/proc/" + std::to_string(pid);
  return ::stat(folder.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

std::optional<int> loopbackPort(const std::string& url) {
  CURLU* parsed = curl_url();
  std::optional<int> port;
  char *scheme = nullptr, *host = nullptr, *portText = nullptr;
  // Each step runs only if the one before worked; strings not reached stay null, which curl_free
  // accepts. A URL without a port yields 80, the default for http.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::string_view h = host;
    if (std::string_view(scheme) == "http" && (h == "127.0.0.1" || h == "localhost")) port = std::atoi(portText);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(portText);
  curl_url_cleanup(parsed);
  return port;
}

bool listenerBelongsTo(const std::string& table, int port, uid_t uid) {
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, owner;
    // The owner is the eighth column; lines with fewer are skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner)) continue;
    auto colon = local.rfind(':');
    if (colon == std::string::npos || state != "0A") continue;
    auto address = local.substr(0, colon);
    bool loopback = address == "0100007F" || address.find_first_not_of('0') == std::string::npos ||
                    address == "0000000000000000FFFF00000100007F";
    if (loopback && std::strtol(local.c_str() + colon + 1, nullptr, 16) == port &&
        std::strtoul(owner.c_str(), nullptr, 10) == uid)
      return true;
  }
  return false;
}

std::filesystem::path endpointFileFromEnvironment() {
  if (const char* path = setting("ENDPOINT")) return path;
  return endpointFilePath();
}

}  // namespace quarnel::bridge
