/*
 * Describes a chip whose pin levels follow from the number of earlier captures alone, so a test
 * can predict each sample.
 */
#include "jtag/simulated/SimulatedPinChip.hpp"

#include <fstream>
#include <sstream>

namespace quarnel {

std::string SimulatedPinChip::bsdlText() {
  std::ifstream file(std::string(QUARNEL_TESTS_DIR) + "/jtag/fixtures/simulated-pins.bsd", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Capture 6 gives cell 1 low (6 % 2 = 0) and cells 3 and 7 high (6 / 4 = 1, 6 / 2 = 3).
std::vector<bool> SimulatedPinChip::levels(std::uint64_t capture) {
  std::vector<bool> bits(length, false);
  bits[0] = true;
  bits[1] = capture % 2 == 1;
  bits[3] = (capture / 4) % 2 == 1;
  bits[5] = false;
  bits[7] = (capture / 2) % 2 == 1;
  return bits;
}

SimulatedTAP SimulatedPinChip::tap() {
  SimulatedTAP chip(idcode, irLength, 0xE0);
  chip.addSampleRegister(sampleInstruction, levels);
  return chip;
}

}  // namespace quarnel
