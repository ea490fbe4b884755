// A board's UART as the serial tests meet it, run as a process of its own
// on the board side of a pseudo-terminal (descriptor 3).
//
//   serial_board_peer lines   answers lines: "help" with its command list,
//                             "cmd" with OK after 200 ms, "quiet" with
//                             nothing, "big" with 64 KiB and END, anything
//                             else echoed
//   serial_board_peer hid     decodes HID packets and prints one event a
//                             line on standard output
//   serial_board_peer stream  sends numbered lines ("%010llu\n") as fast
//                             as the line takes them

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr int board = 3;

void send(std::string_view text) {
  while (!text.empty()) {
    const auto n = ::write(board, text.data(), text.size());
    if (n <= 0) {
      pollfd ready{board, POLLOUT, 0};
      ::poll(&ready, 1, 10);
      continue;
    }
    text.remove_prefix(std::size_t(n));
  }
}

void answer(const std::string& line) {
  if (line == "help") return send("commands: help, cmd, quiet, big\r\n");
  if (line == "cmd") {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return send("OK\r\n");
  }
  if (line == "quiet") return;
  if (line == "big") {
    std::string block;
    for (int i = 0; i < 65536; ++i) block += char('a' + i % 26);
    send(block);
    return send("END\r\n");
  }
  send(line + "\r\n");
}

// The packet decoder of a design: a byte with its top bit set starts a
// packet whose length its kind gives; 7-bit bytes follow.
struct Decoder {
  std::uint8_t packet[5] = {};
  int have = 0;
  int want = 0;
  static int lengthOf(std::uint8_t first) {
    switch (first & 0xF0) {
      case 0x80: return 2;
      case 0x90: return 3;
      case 0xA0: return 5;
      case 0xB0: return first == 0xBF ? 1 : 2;
      default: return 0;
    }
  }
  static int signed7(std::uint8_t value) { return value & 0x40 ? int(value) - 128 : int(value); }
  void take(std::uint8_t byte) {
    if (byte & 0x80) {
      have = 0;
      want = lengthOf(byte);
      if (want == 0) return;
    } else if (want == 0) {
      return;  // a data byte outside a packet
    }
    packet[have++] = byte;
    if (have < want) return;
    const auto first = packet[0];
    switch (first & 0xF0) {
      case 0x80:
        std::printf("key %d %s\n", (first & 1) << 7 | packet[1], first & 2 ? "up" : "down");
        break;
      case 0x90: std::printf("move %d %d buttons %d\n", signed7(packet[1]), signed7(packet[2]), first & 7); break;
      case 0xA0:
        std::printf("position %d %d buttons %d\n", packet[1] << 7 | packet[2], packet[3] << 7 | packet[4], first & 7);
        break;
      default:
        if (first == 0xBF) std::printf("allup\n");
        else std::printf("wheel %d\n", signed7(packet[1]));
    }
    std::fflush(stdout);
    want = 0;
  }
};

}  // namespace

// Numbered lines without end; the reader checks that none is lost or
// out of order.
[[noreturn]] void stream() {
  char block[11 * 256 + 1];  // room for the last line's terminating zero
  for (unsigned long long line = 0;;) {
    for (int i = 0; i < 256; ++i, ++line) std::snprintf(block + 11 * i, 12, "%010llu\n", line % 10000000000ULL);
    send(std::string_view(block, 11 * 256));
  }
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "lines";
  if (mode == "stream") stream();
  std::string line;
  Decoder decoder;
  for (;;) {
    char chunk[4096];
    const auto n = ::read(board, chunk, sizeof chunk);
    if (n < 0) {
      pollfd ready{board, POLLIN, 0};
      if (::poll(&ready, 1, 100) < 0) return 1;
      if (ready.revents & (POLLHUP | POLLERR | POLLNVAL) && !(ready.revents & POLLIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      continue;
    }
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const auto byte = std::uint8_t(chunk[i]);
      if (mode == "hid") {
        decoder.take(byte);
        continue;
      }
      if (byte == '\n' || byte == '\r') {
        if (!line.empty()) answer(line);
        line.clear();
      } else {
        line += char(byte);
      }
    }
  }
}
