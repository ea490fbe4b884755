#pragma once
// The guard values and command codes that the generated instrument cores
// and the host share. Changing one changes both sides at once: the Verilog
// generators and the host decoders read them from here.

#include <cstdint>

namespace quarnel::InstrumentConstants {

/// Bits 0-7 of every analyzer status word: a readout core is present.
inline constexpr std::uint8_t statusMarker = 0xA7;
/// Bits 8-11 of the status word.
inline constexpr std::uint8_t protocolVersion = 1;

/// Analyzer JTAG command codes, bits 0-3 of the command word.
inline constexpr std::uint8_t commandStatus = 0;
inline constexpr std::uint8_t commandArm = 1;
inline constexpr std::uint8_t commandRead = 2;

/// Analyzer UART command bytes and the arm acknowledgement.
inline constexpr std::uint8_t uartStatus = 'S';
inline constexpr std::uint8_t uartArm = 'A';
inline constexpr std::uint8_t uartRead = 'R';
inline constexpr std::uint8_t uartAcknowledge = 'K';

/// Virtual-input register: the key a write must carry (never zero, since
/// reads shift zeros through the register) and the magic a capture shows.
inline constexpr std::uint8_t virtualInputKey = 0x96;
inline constexpr std::uint8_t virtualInputMagic = 0x5C;
/// The host's own marker for measuring the virtual-input chain length.
inline constexpr std::uint8_t lengthMarker = 0xE1;

/// JTAG instructions and instruction-register lengths of the readouts.
inline constexpr std::uint32_t er1Instruction = 0x32;
inline constexpr std::int64_t ownTapIRLength = 8;
inline constexpr std::uint32_t user1Instruction = 0x02;
inline constexpr std::uint32_t user2Instruction = 0x03;
inline constexpr std::int64_t series7IRLength = 6;

}  // namespace quarnel::InstrumentConstants
