/*
 * Moves bytes over a non-blocking descriptor: a transfer alternates between a short poll and a
 * read or write of whatever the kernel takes, until it is done or a deadline, stop request, close
 * or error ends it. closed_ and busy_, under one mutex, tie transfers to close(): each transfer
 * registers through InUse for its whole run, while close() first bars new ones and then waits for
 * the count to reach zero before it gives up the descriptor. Failures come back as values, and
 * read() alone turns a passed deadline into an empty result.
 */
#include "support/SerialPort.hpp"

#include "support/Failure.hpp"

// termios2 lives in the kernel's headers, which can't be mixed with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace quarnel {

namespace {

// How often a wait looks at the stop request.
constexpr auto slice = std::chrono::milliseconds(20);

std::string errorText(int error) { return std::strerror(error); }

// These errors mean that the device or descriptor is no longer there; transfers report them as
// Closed, others as IO.
bool isGone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

}  // namespace

std::string SerialPort::Failure::Timeout::message() const {
  return "The serial port didn't answer in time (" + std::to_string(received) + " bytes arrived).";
}

std::string SerialPort::Failure::message() const { return messageOf(value); }

std::expected<std::unique_ptr<SerialPort>, SerialPort::Failure> SerialPort::open(const std::string& path,
                                                                                std::int64_t baud) {
  // writes: opens the serial device the user picked
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Failure{Failure::Open{path, errorText(errno)}});
  // From here on the port owns the descriptor, so each early return below closes it through the
  // destructor.
  std::unique_ptr<SerialPort> port(new SerialPort(fd, baud));
  // A lock held elsewhere reads as the system's text for a busy device,
  // which is what callers tell "held by another program" by.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return std::unexpected(Failure{Failure::Open{path, errorText(errno == EWOULDBLOCK ? EBUSY : errno)}});
  // flock binds only programs that ask for the lock; TIOCEXCL has the kernel itself refuse further
  // opens by ordinary users.
  if (::ioctl(fd, TIOCEXCL) != 0) return std::unexpected(Failure{Failure::Open{path, errorText(errno)}});
  // Checked before the cast to speed_t, which would turn a negative rate into a large positive
  // one.
  if (baud < 1 || baud > 0x7FFFFFFF) return std::unexpected(Failure{Failure::Configure{"the bit rate " + std::to_string(baud) + " is out of range"}});

  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return std::unexpected(Failure{Failure::Configure{errorText(errno)}});
  // With these left on, the driver would alter or swallow bytes of binary data, such as carriage
  // returns and the XON and XOFF characters.
  tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~tcflag_t(OPOST);
  // Without ICANON input arrives at once instead of line by line, and without ISIG a byte 0x03 is
  // data, not an interrupt.
  tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The old size and both rate fields, output and shifted input, must be cleared first, because
  // the next line only adds bits.
  tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  // BOTHER takes the rates as plain numbers from c_ispeed and c_ospeed. CLOCAL ignores the modem's
  // carrier line, so a cable without one works too.
  tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = tio.c_ospeed = static_cast<speed_t>(baud);
  // With both at zero a read returns at once with what is there, which leaves all waiting to poll
  // and the deadline.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return std::unexpected(Failure{Failure::Configure{errorText(errno)}});
  return port;
}

bool SerialPort::isTerminalDevice(const std::string& path, const std::filesystem::path& sysfs) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  std::error_code error;
  // Follows links to the device node's own name, since sysfs doesn't list a terminal under its
  // aliases.
  const auto name = std::filesystem::canonical(path, error).filename();
  if (error || name.empty()) return false;
  std::ifstream numbers(sysfs / "class" / "tty" / name / "dev");
  std::string listed;
  if (!numbers || !std::getline(numbers, listed)) return false;
  // sysfs gives the number as "major:minor", such as "4:64". Comparing it turns away a node that
  // merely bears a terminal's name.
  if (listed != std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev))) return false;
  // writes: opens the serial device the user picked
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;  // held by another program, but a terminal all the same
  termios2 tio{};
  const bool answers = ::ioctl(fd, TCGETS2, &tio) == 0;
  ::close(fd);
  return answers;
}

SerialPort::~SerialPort() { close(); }

// Registers a transfer in busy_ if the port is open and tests false otherwise. The look at closed_
// and the increment share one lock, so close() can't slip in between and miss the transfer.
class SerialPort::InUse {
 public:
  explicit InUse(SerialPort& port) : port_(port) {
    std::lock_guard guard(port_.lock_);
    held_ = !port_.closed_;
    if (held_) ++port_.busy_;
  }
  ~InUse() {
    if (!held_) return;
    std::lock_guard guard(port_.lock_);
    // Notifying under the lock keeps close(), and a destructor waiting in it, from going on before
    // the notification is done.
    if (--port_.busy_ == 0) port_.idle_.notify_all();
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  explicit operator bool() const { return held_; }

 private:
  SerialPort& port_;
  bool held_ = false;
};

void SerialPort::close() {
  std::unique_lock guard(lock_);
  // A second call returns at once, even while the first still waits for transfers to end.
  if (closed_) return;
  closed_ = true;
  // The wait releases the mutex, which transfers need to see closed_ and to sign off.
  idle_.wait(guard, [this] { return busy_ == 0; });
  ::close(descriptor_);
}

bool SerialPort::isClosed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

void SerialPort::discardInput() {
  std::lock_guard guard(lock_);
  // Holding the lock across the ioctl keeps close() from giving up the descriptor in the meantime.
  if (!closed_) ::ioctl(descriptor_, TCFLSH, TCIFLUSH);
}

// Callers must hold an InUse, which keeps descriptor_ open during the poll. `received` serves only
// to fill in a Timeout.
std::expected<void, SerialPort::Failure> SerialPort::wait(short events, std::chrono::steady_clock::time_point until,
                                                          const std::stop_token& stop, std::int64_t received) {
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(Failure{Failure::Cancelled{}});
    if (isClosed()) return std::unexpected(Failure{Failure::Closed{}});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::unexpected(Failure{Failure::Timeout{received}});
    pollfd entry{descriptor_, events, 0};
    // The extra millisecond makes up for the truncation: with 5.7 ms left, `left` is 5 and poll
    // gets 6, so it doesn't wake just short of the deadline.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, std::chrono::milliseconds(slice)).count()) + 1);
    if (ready < 0 && errno != EINTR) return std::unexpected(Failure{Failure::IO{errorText(errno)}});
    if (ready > 0) {
      if (entry.revents & (POLLNVAL | POLLERR)) return std::unexpected(Failure{Failure::Closed{}});
      // A hang-up counts as ready, so that the caller's own read or write finds out what happened.
      if (entry.revents & (events | POLLHUP)) return {};
    }
  }
}

std::expected<void, SerialPort::Failure> SerialPort::write(const Bytes& bytes, std::chrono::milliseconds timeout,
                                                           std::stop_token stop) {
  // Taken once, so the timeout covers the whole transfer and not each piece.
  const auto until = std::chrono::steady_clock::now() + timeout;
  if (bytes.empty()) return {};
  const InUse use(*this);
  if (!use) return std::unexpected(Failure{Failure::Closed{}});
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (auto ready = wait(POLLOUT, until, stop, static_cast<std::int64_t>(written)); !ready)
      return std::unexpected(ready.error());
    // The kernel may take only a part; the next round goes on from `written`.
    const auto n = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (n > 0) written += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return std::unexpected(isGone(errno) ? Failure{Failure::Closed{}} : Failure{Failure::IO{errorText(errno)}});
  }
  return {};
}

std::expected<SerialPort::Bytes, SerialPort::Failure> SerialPort::readUntil(std::int64_t count,
                                                                         std::chrono::milliseconds timeout,
                                                                         std::stop_token stop) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  if (count <= 0) return Bytes{};
  const InUse use(*this);
  if (!use) return std::unexpected(Failure{Failure::Closed{}});
  Bytes received;
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
  // The cap keeps a huge count from claiming its memory before a byte has arrived.
  received.reserve(std::min<std::size_t>(wanted, 1 << 20));
  std::uint8_t chunk[4096];
  while (received.size() < wanted) {
    // On failure the bytes gathered so far are dropped; a Timeout carries only their number.
    if (auto ready = wait(POLLIN, until, stop, static_cast<std::int64_t>(received.size())); !ready)
      return std::unexpected(ready.error());
    // Never asks for more than is missing, so later bytes stay in the kernel for the next call: a
    // count of 5000 asks for 4096 and then, if all came, for 904.
    const auto n = ::read(descriptor_, chunk, std::min(sizeof chunk, wanted - received.size()));
    if (n > 0) received.insert(received.end(), chunk, chunk + n);
    else if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // hung up: wait out the deadline
    else if (errno != EAGAIN && errno != EINTR)
      return std::unexpected(isGone(errno) ? Failure{Failure::Closed{}} : Failure{Failure::IO{errorText(errno)}});
  }
  return received;
}

std::expected<SerialPort::Bytes, SerialPort::Failure> SerialPort::read(std::int64_t maximum,
                                                                    std::chrono::milliseconds timeout,
                                                                    std::stop_token stop) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  const InUse use(*this);
  if (!use) return std::unexpected(Failure{Failure::Closed{}});
  std::uint8_t chunk[4096];
  // A maximum below 1 counts as 1, and one call returns at most 4096 bytes even for a larger one.
  const auto wanted = std::min(sizeof chunk, static_cast<std::size_t>(std::max<std::int64_t>(maximum, 1)));
  for (;;) {
    if (auto ready = wait(POLLIN, until, stop, 0); !ready) {
      if (std::holds_alternative<Failure::Timeout>(ready.error().value)) return Bytes{};
      return std::unexpected(ready.error());
    }
    const auto n = ::read(descriptor_, chunk, wanted);
    if (n > 0) return Bytes(chunk, chunk + n);
    // A hung-up line keeps polling as ready; the short sleep stops this loop from spinning until
    // the deadline.
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else if (errno != EAGAIN && errno != EINTR)
      return std::unexpected(isGone(errno) ? Failure{Failure::Closed{}} : Failure{Failure::IO{errorText(errno)}});
  }
}

}  // namespace quarnel
