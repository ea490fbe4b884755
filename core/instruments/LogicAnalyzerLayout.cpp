/*
 * Holds a build's capture layout in one normal form and moves it to and from JSON. fromBuild
 * brings the build's choices into that form, so that equal layouts compare equal, and the JTAG
 * factories supply the register descriptions it can carry. Each reader names the same keys as its
 * writer, and the layout's pair hands lanes and JTAG descriptions to their own pairs, so a key
 * must change on both sides together.
 */
#include "instruments/LogicAnalyzerLayout.hpp"

#include "instruments/InstrumentConstants.hpp"

namespace quarnel {

namespace C = InstrumentConstants;
using JTAG = LogicAnalyzerLayout::JTAG;

// fromBuild compares against exactly these values. Changing one changes which layouts drop their
// description, and what a stored layout without one stands for.
JTAG JTAG::chipPrimitive() { return {TAP::primitive, Pins::chip, C::ownTapIRLength, C::er1Instruction, std::nullopt}; }
JTAG JTAG::chipBSCANE2() { return {TAP::bscane2, Pins::chip, C::series7IRLength, C::user1Instruction, std::nullopt}; }
JTAG JTAG::ownTapOnChipPins() { return {TAP::soft, Pins::chip, C::ownTapIRLength, C::er1Instruction, std::nullopt}; }
JTAG JTAG::ownTapOnBoardPins(std::vector<std::string> pins) {
  return {TAP::soft, Pins::board, C::ownTapIRLength, C::er1Instruction, std::move(pins)};
}

LogicAnalyzerLayout LogicAnalyzerLayout::fromBuild(
    std::vector<Lane> lanes, std::int64_t addressBits, std::int64_t preTrigger, Transport transport,
    std::optional<std::int64_t> baud, std::string clock, std::optional<std::int64_t> clockHz,
    std::optional<LogicAnalyzerSettings::Trigger> trigger, std::optional<JTAG> jtag,
    std::optional<std::vector<std::string>> uartPins, std::optional<std::int64_t> sampleEvery,
    std::optional<LogicAnalyzerSettings::Trigger> storeWhen) {
  // An empty jtag never equals a description, so only a real match is dropped.
  if (jtag == JTAG::chipPrimitive()) jtag.reset();
  // Absent stands for every clock, so 1, 0 and negative values collapse to it, while 4 stays 4.
  if (sampleEvery && *sampleEvery <= 1) sampleEvery.reset();
  // The values fill the struct by position, so their order must follow its fields. Swapping
  // addressBits and preTrigger, which share a type, would still compile.
  return {std::move(lanes), addressBits, preTrigger,        transport,          baud,
          std::move(clock), clockHz,     std::move(trigger), std::move(jtag),    std::move(uartPins),
          sampleEvery,      std::move(storeWhen)};
}

// Lanes of 8, 1 and 4 bits give 13; no lanes give 0.
std::int64_t LogicAnalyzerLayout::width() const {
  std::int64_t sum = 0;
  for (const auto& lane : lanes) sum += lane.width;
  return sum;
}

void readJson(JsonIn& in, LogicAnalyzerLayout::Lane& lane) {
  in.required("path", lane.path);
  in.required("lsb", lane.lsb);
  in.required("width", lane.width);
}

void writeJson(JsonOut& out, const LogicAnalyzerLayout::Lane& lane) {
  out.put("path", lane.path);
  out.put("lsb", lane.lsb);
  out.put("width", lane.width);
}

void readJson(JsonIn& in, JTAG& jtag) {
  in.required("tap", jtag.tap);
  in.required("pins", jtag.pins);
  in.required("irLength", jtag.irLength);
  in.required("instruction", jtag.instruction);
  in.optional("boardPins", jtag.boardPins);
}

void writeJson(JsonOut& out, const JTAG& jtag) {
  out.put("tap", jtag.tap);
  out.put("pins", jtag.pins);
  out.put("irLength", jtag.irLength);
  out.put("instruction", jtag.instruction);
  out.put("boardPins", jtag.boardPins);
}

// Values are taken as stored, without fromBuild's normal form: a stored sampleEvery of 1 stays 1
// and differs from a built layout, where it is absent.
void readJson(JsonIn& in, LogicAnalyzerLayout& layout) {
  in.required("lanes", layout.lanes);
  in.required("addressBits", layout.addressBits);
  in.required("preTrigger", layout.preTrigger);
  in.required("transport", layout.transport);
  in.optional("baud", layout.baud);
  in.required("clock", layout.clock);
  in.optional("clockHz", layout.clockHz);
  in.optional("trigger", layout.trigger);
  in.optional("jtag", layout.jtag);
  in.optional("uartPins", layout.uartPins);
  in.optional("sampleEvery", layout.sampleEvery);
  in.optional("storeWhen", layout.storeWhen);
}

void writeJson(JsonOut& out, const LogicAnalyzerLayout& layout) {
  out.put("lanes", layout.lanes);
  out.put("addressBits", layout.addressBits);
  out.put("preTrigger", layout.preTrigger);
  out.put("transport", layout.transport);
  out.put("baud", layout.baud);
  out.put("clock", layout.clock);
  out.put("clockHz", layout.clockHz);
  out.put("trigger", layout.trigger);
  out.put("jtag", layout.jtag);
  out.put("uartPins", layout.uartPins);
  out.put("sampleEvery", layout.sampleEvery);
  out.put("storeWhen", layout.storeWhen);
}

}  // namespace quarnel
