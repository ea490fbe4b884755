/*
 * Helpers for opening a pin source: they match IDCODEs against the BSDL, turn its opcodes into
 * numbers and format or choose the chain's IDCODEs.
 */
#include "jtag/PinSource.hpp"

#include "jtag/JTAGChain.hpp"

#include <fmt/format.h>

namespace quarnel {

std::optional<std::int64_t> bsdlIRLength(std::uint32_t idcode, const BSDL& bsdl, std::uint32_t target) {
  if (bsdl.idcode && bsdl.idcode->size() == 32) {
    bool matches = true;
    // Starting at character 4 skips the version field; that character is compared with bit 27. An
    // X matches either value.
    for (std::size_t i = 4; i < 32 && matches; ++i) {
      const char c = (*bsdl.idcode)[i];
      const bool bit = (idcode >> (31 - i)) & 1u;
      matches = c == 'X' || (c == '1' && bit) || (c == '0' && !bit);
    }
    if (matches) return bsdl.instructionLength;
  }
  if (JTAGChain::idcodesMatch(idcode, target)) return bsdl.instructionLength;
  return std::nullopt;
}

std::optional<std::uint64_t> opcodeValue(const BSDL& bsdl, std::string_view instruction, int bits) {
  const auto text = bsdl.opcode(instruction);
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : *text) {
    if (c != '0' && c != '1') return std::nullopt;
    // Tested before the shift, so only significant digits count: with bits = 4, "00101" gives 5,
    // but "10101" fails at its fifth digit. bits must be at least 1.
    if (bits < 64 && (value >> (bits - 1)) != 0) return std::nullopt;
    if (bits == 64 && (value >> 63) != 0) return std::nullopt;
    value = (value << 1) | std::uint64_t(c == '1');
  }
  return value;
}

std::optional<std::uint64_t> sampleOpcode(const BSDL& bsdl, int bits) {
  if (bsdl.opcode("SAMPLE")) return opcodeValue(bsdl, "SAMPLE", bits);
  return opcodeValue(bsdl, "SAMPLE/PRELOAD", bits);
}

std::string idcodeText(std::uint32_t idcode) { return fmt::format("0x{:08x}", idcode); }

std::string idcodeListText(const std::vector<std::uint32_t>& idcodes) {
  std::string text;
  for (const auto id : idcodes) text += (text.empty() ? "" : ", ") + idcodeText(id);
  return text;
}

std::uint32_t chainTarget(const std::optional<std::uint32_t>& expected, const std::vector<std::uint32_t>& idcodes) {
  if (expected) return *expected;
  // With several devices and no expected IDCODE there is no telling which is meant, so 0 stands
  // for no target.
  return idcodes.size() == 1 ? idcodes.front() : 0;
}

}  // namespace quarnel
