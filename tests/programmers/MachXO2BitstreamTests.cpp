/*
 * Checks how compression is told from the command bytes of a MachXO2 bitstream. Each case joins a
 * preamble, commands to step over and a deciding command, and expects true, false or nullopt.
 */
#include "programmers/MachXO2Bitstream.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(char(value));
  return text;
}

TEST(MachXO2Bitstream, TheFirstFrameCommandTells) {
  const std::string header = bytes({0xFF, 0x00, 0x4C, 0x53, 0xFF, 0xFF, 0xBD, 0xB3});
  // Operands go with their command: 3 bytes after 0x3B and 0x46, 7 after 0x22 and 0xE2, 11 after
  // 0x02. A wrong length would make the walk read an operand as a command.
  const std::string skipped = bytes({0xFF, 0x3B, 1, 2, 3, 0x46, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0,
                                     0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE2, 0, 0, 0, 1, 2, 3, 4});
  struct Case {
    std::string bitstream;
    std::optional<bool> compressed;
  };
  // With 4094 filler bytes the preamble takes offsets 4094 and 4095, which puts 0xB8 at 4096.
  const std::vector<Case> cases{
      {header + skipped + bytes({0xB8, 0, 0}), true},
      {header + skipped + bytes({0x82, 0, 0}), false},
      {header + bytes({0xB4, 0, 0, 0, 0, 0, 0, 0, 0x82}), false},
      {header + skipped + bytes({0x99}), std::nullopt},            // an unknown command
      {header + bytes({0x02, 0, 0}), std::nullopt},                 // ends inside a command
      {bytes({0xFF, 0xB8, 0x82}), std::nullopt},                    // no preamble
      {std::string(4094, '\xFF') + bytes({0xBD, 0xB3, 0xB8}), std::nullopt},  // past the first 4096 bytes
      {"", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(MachXO2Bitstream::isCompressed(cases[i].bitstream), cases[i].compressed) << "case " << i;
}

}  // namespace
}  // namespace quarnel
