/*
 * Makes, reads and prints 16-byte identifiers. Both printed forms come from one helper that
 * differs only in its digit table, and parse accepts either, so text and bytes convert both ways
 * without loss. Each thread draws from its own generator, so random needs no lock.
 */
#include "support/Uuid.hpp"

#include <algorithm>
#include <memory>
#include <random>

namespace quarnel {

namespace {
constexpr std::array<std::size_t, 4> dashes{8, 13, 18, 23};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string text(const Uuid& id, const char* digits) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    // Dashes follow 4, 6, 8 and 10 bytes, which puts them at the text positions 8, 13, 18 and 23
    // that parse checks.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[id.bytes[i] >> 4];
    out += digits[id.bytes[i] & 0xF];
  }
  return out;
}
}  // namespace

Uuid Uuid::random() {
  // Made on a thread's first identifier: a generator of its own in every
  // thread's storage took 2.5 KB from each thread at its start, and most
  // threads make none.
  thread_local std::unique_ptr<std::mt19937_64> engine;
  if (!engine) {
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device(), device(), device(), device(), device()};
    engine = std::make_unique<std::mt19937_64>(seeds);
  }
  Uuid id;
  for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
    const std::uint64_t word = (*engine)();
    for (std::size_t j = 0; j < 8; ++j) id.bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  // Fixes the version and variant bits that mark a random identifier: a byte 6 of 0xAB becomes
  // 0x4B, a byte 8 of 0xFF becomes 0xBF.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::find(dashes.begin(), dashes.end(), i) != dashes.end()) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // i + 1 stays in range and off the dashes, because the length is 36 and each group has an even
    // number of digits. The 32 digits fill exactly 16 bytes.
    const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return id;
}

std::string Uuid::upperText() const { return text(*this, "0123456789ABCDEF"); }
std::string Uuid::lowerText() const { return text(*this, "0123456789abcdef"); }

}  // namespace quarnel

std::size_t std::hash<quarnel::Uuid>::operator()(const quarnel::Uuid& id) const noexcept {
  std::size_t h = 0;
  for (auto b : id.bytes) h = h * 131 + b;
  return h;
}
