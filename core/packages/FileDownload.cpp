/*
 * Streams a URL into a temporary file next to the destination, hashing as it writes, and renames
 * it into place at the end. libcurl drives receive() for each piece of the body and watchStop() in
 * between; both work on one Transfer that lives on the stack of download(). receive() can only
 * break off, so it leaves its reason in refusal, which download() reads afterwards. Every failure
 * after the temporary file is made removes that file. sha256Hex() stands apart and hashes a file
 * that already exists.
 */
#include "packages/FileDownload.hpp"

#include "packages/CurlHandle.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "support/Uuid.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using DownloadFailure = FileDownload::Failure;

constexpr std::size_t transferBufferSize = 512 * 1024;

DownloadFailure failed(std::string text) { return DownloadFailure{DownloadFailure::Failed{std::move(text)}}; }

// What the write callback decides about the body, read after the transfer.
struct Transfer {
  CURL* curl = nullptr;
  int fd = -1;
  // Serves as the total in progress reports only; the body is never compared with it.
  std::int64_t expectedSize = 0;
  std::optional<std::int64_t> limit;
  const FileDownload::Progress* progress = nullptr;
  std::stop_token stop;
  Sha256 digest;
  std::int64_t received = 0;
  std::int64_t lastReport = 0;
  bool started = false;
  std::optional<DownloadFailure> refusal;  // why the write callback ended the transfer
};

// Answers -1 when the server announced no length, which passes any limit of 0 or more.
std::int64_t announcedLength(CURL* curl) {
  curl_off_t length = -1;
  CurlLibrary::opened().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}

// write() may take only part of the data, so the rest is offered again until nothing is left. On
// false, errno still holds the reason for the caller.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Returning less than `size` ends the transfer with CURLE_WRITE_ERROR.
std::size_t receive(char* data, std::size_t one, std::size_t count, void* userData) {
  auto& t = *static_cast<Transfer*>(userData);
  const std::size_t size = one * count;
  // By the first piece of the body the headers are in, so status and length can be judged before a
  // byte is written. An error page therefore never reaches the file.
  if (!t.started) {
    t.started = true;
    long status = 0;
    CurlLibrary::opened().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccessStatus(status)) {
      t.refusal = failed(httpStatusText(status));
      return 0;
    }
    if (const auto announced = announcedLength(t.curl); t.limit && announced > *t.limit) {
      t.refusal = DownloadFailure{DownloadFailure::TooLarge{*t.limit, announced}};
      return 0;
    }
  }
  if (t.stop.stop_requested()) {
    t.refusal = DownloadFailure{DownloadFailure::Cancelled{}};
    return 0;
  }
  // Needed besides the announced length, which may be absent. The size reported includes the
  // refused piece: with a limit of 100, 90 bytes received and a piece of 20, it is TooLarge{100,
  // 110}.
  if (t.limit && t.received + std::int64_t(size) > *t.limit) {
    t.refusal = DownloadFailure{DownloadFailure::TooLarge{*t.limit, t.received + std::int64_t(size)}};
    return 0;
  }
  if (!writeAll(t.fd, data, size)) {
    t.refusal = failed(std::strerror(errno));
    return 0;
  }
  // Digest and count advance only after the whole piece is written, so both describe exactly what
  // the file holds.
  t.digest.update(std::string_view(data, size));
  t.received += std::int64_t(size);
  // Measured from the last report, not from whole MiB marks: after a report at 1,500,000 bytes the
  // next is due at 2,548,576. An empty progress function is never called.
  if (FileDownload::isReportDue(t.received, t.lastReport) && *t.progress) {
    t.lastReport = t.received;
    const auto announced = announcedLength(t.curl);
    (*t.progress)(t.received, announced > 0 ? announced : t.expectedSize);
  }
  return size;
}

// receive() runs only when data arrives; this lets a stop end a transfer that is still connecting
// or waiting. Non-zero makes libcurl abort.
int watchStop(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(userData)->stop.stop_requested() ? 1 : 0;
}

// A file of its own beside the destination, so that the move is a rename
// on one file system.
std::expected<std::pair<fs::path, int>, DownloadFailure> temporaryBeside(const fs::path& destination) {
  // The random name keeps parallel downloads into one folder apart, and O_EXCL fails rather than
  // open something already there. The caller owns the descriptor and the file.
  const auto path = destination.parent_path() / (".download-" + Uuid::random().lowerText());
  // writes: a download into the user's data folder or the temporary folder
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(failed(FileError{path.string(), {errno, std::generic_category()}}.message()));
  return std::pair{path, fd};
}

}  // namespace

std::string FileDownload::Failure::text() const {
  return std::visit(Overloaded{[](const Failed& f) { return f.text; },
                               [](const Cancelled&) { return std::string("cancelled"); },
                               [](const TooLarge& f) {
                                 return caseText("tooLarge", f.size);
                               }},
                    reason);
}

std::expected<FileDownload::Downloaded, FileDownload::Failure> FileDownload::download(const Request& request,
                                                                                      const Progress& progress,
                                                                                      std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(DownloadFailure{DownloadFailure::Cancelled{}});
  std::error_code error;
  // symlink_status doesn't follow links, so even a dangling one counts as occupied. This spares a
  // useless transfer; moveWithoutReplacing() guards the destination again at the end.
  if (fs::symlink_status(request.destination, error).type() != fs::file_type::not_found)
    return std::unexpected(
        failed(FileError{request.destination.string(), std::make_error_code(std::errc::file_exists)}.message()));
  auto temporary = temporaryBeside(request.destination);
  if (!temporary) return std::unexpected(temporary.error());
  const fs::path path = temporary->first;
  const int fd = temporary->second;
  // Removal is best effort: its own error is dropped so that the failure being reported stays the
  // one the caller sees.
  const auto discard = [&path] {
    std::error_code ignored;
    fs::remove(path, ignored);  // writes: a download into the user's data folder or the temporary folder
  };

  char errorText[CURL_ERROR_SIZE];
  auto handle = makeCurlHandle(request.url, errorText);
  if (!handle) {
    ::close(fd);
    discard();
    return std::unexpected(failed("libcurl couldn't start a transfer."));
  }
  Transfer transfer{.curl = handle.get(), .fd = fd, .expectedSize = request.expectedSize, .limit = request.limit,
                    .progress = &progress, .stop = stop};
  const CurlLibrary& api = CurlLibrary::opened();
  // Large pieces: a 64 MiB archive in a few hundred writes, not thousands.
  api.easy_setopt(handle.get(), CURLOPT_BUFFERSIZE, long(transferBufferSize));
  const CURLcode code = performCurlTransfer(handle.get(), {&receive, &transfer, &watchStop, &transfer});
  long status = 0;
  api.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  // fsync needs the open descriptor and so precedes the close. A request that isn't durable skips
  // it and counts as synced.
  const bool synced = !request.durable || ::fsync(fd) == 0;
  ::close(fd);

  const auto fail = [&](DownloadFailure failure) -> std::expected<Downloaded, DownloadFailure> {
    discard();
    return std::unexpected(std::move(failure));
  };
  // From the most specific reason to the least: a refusal by receive() shows up in code as a mere
  // write error, so it has to be read before code is.
  if (stop.stop_requested() || code == CURLE_ABORTED_BY_CALLBACK) return fail(DownloadFailure{DownloadFailure::Cancelled{}});
  if (transfer.refusal) return fail(*transfer.refusal);
  if (code != CURLE_OK) return fail(failed(curlErrorText(code, errorText)));
  // An empty body never reaches the write callback.
  if (!isSuccessStatus(status)) return fail(failed(httpStatusText(status)));
  if (!synced) return fail(failed(FileError{path.string(), {errno, std::generic_category()}}.message()));
  // writes: a download into the user's data folder or the temporary folder
  if (auto moved = moveWithoutReplacing(path, request.destination); !moved) return fail(failed(moved.error().message()));
  // Sent only once the file is in place, so a caller may take it as completion; it gives the
  // expected size even if the received size differs.
  if (progress) progress(request.expectedSize, request.expectedSize);
  return Downloaded{transfer.received, transfer.digest.hexDigest()};
}

// Reads through one fixed buffer, so memory use doesn't grow with the file. An empty file gives
// the digest of no bytes.
std::expected<std::string, FileDownload::Failure> FileDownload::sha256Hex(const fs::path& file, std::stop_token stop) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(failed(file.string()));
  Sha256 digest;
  std::vector<char> buffer(4 * 1024 * 1024);
  for (;;) {
    if (stop.stop_requested()) {
      ::close(fd);
      return std::unexpected(DownloadFailure{DownloadFailure::Cancelled{}});
    }
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // An interrupted read goes back through the stop check before it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close() may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(failed(std::strerror(error)));
    }
    if (n == 0) break;
    digest.update(std::string_view(buffer.data(), std::size_t(n)));
  }
  ::close(fd);
  return digest.hexDigest();
}

}  // namespace quarnel
