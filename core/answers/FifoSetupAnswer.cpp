/*
 * Turns a FIFO request into the answer an agent reads, and a rejected request into one sentence.
 * fifoSetup copies the request's figures, asks FifoGenerator for the instance text and port names,
 * then gathers notes in a local list: first those that come with the cost summary, then those for
 * separate clocks and for GateMate. finishSetup comes last because it takes over that list and the
 * file name. The JSON pair at the end handles the FIFO's own keys and leaves the rest to the
 * BlockSetup overloads.
 */
#include "answers/FifoSetupAnswer.hpp"

#include "generation/fifos/FifoGenerator.hpp"

namespace quarnel::AgentSummary {

namespace {

// The family is tested before the width, so a family other than "gatemate" gets nothing whatever
// its width. fifoSetup uses the result twice: for the builtWith text and to decide whether the
// simulation note applies.
std::optional<FifoRequest::GateMateMode> gateMateBlock(const FifoRequest& request, std::string_view family) {
  if (family != "gatemate") return std::nullopt;
  return FifoRequest::gateMateMode(request.width);
}

}  // namespace

// readLatency isn't assigned here, so the answer carries the default of 1 from the struct.
FifoSetup fifoSetup(const FifoRequest& request, std::string_view family, const std::optional<MemoryGenerator::EstimateResult>& estimate,
                    std::optional<std::string> file, std::string_view clock,
                    const std::optional<std::string>& vendorTool) {
  FifoSetup answer;
  answer.name = request.name;
  answer.width = request.width;
  answer.depth = request.depth;
  answer.separateClocks = request.separateClocks == true;
  answer.almostFull = request.effectiveAlmostFull();
  answer.almostEmpty = request.effectiveAlmostEmpty();
  answer.instance = FifoGenerator::instanceText(request, clock, "1'b0");
  const auto block = gateMateBlock(request, family);
  // A mode 40 bits wide reads "CC_FIFO_40K (40-bit mode)"; without a mode the text is plain "block
  // RAM".
  answer.builtWith = block ? "CC_FIFO_40K (" + std::to_string(block->width) + "-bit mode)" : "block RAM";
  for (const auto& port : FifoGenerator::ports(request)) answer.ports.push_back(port.name);

  // The returned list starts the notes, so what the cost summary has to say precedes the advice
  // added below.
  auto notes = takeCost(
      answer,
      blockCostSummary(estimate,
                       {"a FIFO", ".", {},
                        " builds the design and may choose differently. The build's utilization shows what it placed."},
                       vendorTool));
  // A stale read pointer makes the write side see the FIFO fuller than it is, and a stale write
  // pointer makes the read side see it emptier. The delay therefore costs some waiting but no
  // overwritten or repeated words.
  if (request.separateClocks == true)
    notes.push_back("Each side sees the other's pointer " + std::string(FifoGenerator::crossingLatency) +
                    " of its clocks late: full and empty clear a little late, never early.");
  if (block)
    notes.push_back("Simulation runs Quarnel's model of CC_FIFO_40K (it matched the chip; Yosys' own model doesn't at 5 "
                    "bits and more).");
  // file and notes are moved from here, so neither may be used after this call.
  finishSetup(answer, std::move(file), std::move(notes), request.name,
              " in the design (the instance below; connect the wires and reset), then simulate or build.");
  return answer;
}

// The last branch has no type test and stands for the almostEmpty problem. A new alternative with
// a level member would silently get that sentence, so give it a branch of its own above.
std::string fifoIssueText(const FifoRequest::Issue& issue) {
  using I = FifoRequest::Issue;
  return std::visit(
      [](const auto& i) -> std::string {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, I::WidthOutOfRange>)
          return "Width " + std::to_string(i.width) + " is out of range: 1 to 64 bits.";
        else if constexpr (std::is_same_v<T, I::DepthOutOfRange>)
          return "Depth " + std::to_string(i.depth) + " is out of range: 4 to 65,536 words.";
        else if constexpr (std::is_same_v<T, I::DepthNotPowerOfTwo>)
          return "Depth " + std::to_string(i.depth) + " isn't a power of two.";
        else if constexpr (std::is_same_v<T, I::GateMateWidth>)
          return "GateMate's CC_FIFO_40K holds at most 40 bits per word, not " + std::to_string(i.width) + ".";
        else if constexpr (std::is_same_v<T, I::GateMateDepth>)
          return "On GateMate the width sets the depth: " + std::to_string(i.expected) + " words (leave depth out).";
        else if constexpr (std::is_same_v<T, I::AlmostFullOutOfRange>)
          return "almostFull " + std::to_string(i.level) + " must be 0 or more and below the depth.";
        else return "almostEmpty " + std::to_string(i.level) + " must be 0 or more and below the depth.";
      },
      issue.value);
}

void readJson(JsonIn& in, FifoSetup& value) {
  in.required("name", value.name);
  in.required("width", value.width);
  in.required("depth", value.depth);
  in.required("separateClocks", value.separateClocks);
  in.required("almostFull", value.almostFull);
  in.required("almostEmpty", value.almostEmpty);
  in.required("builtWith", value.builtWith);
  in.required("readLatency", value.readLatency);
  in.required("ports", value.ports);
  // The cast selects the BlockSetup overload; without it the function would call itself without
  // end. The base reads from the same JsonIn, so its keys sit beside these and must not repeat
  // them.
  readJson(in, static_cast<BlockSetup&>(value));
}

void writeJson(JsonOut& out, const FifoSetup& value) {
  out.put("name", value.name);
  out.put("width", value.width);
  out.put("depth", value.depth);
  out.put("separateClocks", value.separateClocks);
  out.put("almostFull", value.almostFull);
  out.put("almostEmpty", value.almostEmpty);
  out.put("builtWith", value.builtWith);
  out.put("readLatency", value.readLatency);
  out.put("ports", value.ports);
  writeJson(out, static_cast<const BlockSetup&>(value));
}

}  // namespace quarnel::AgentSummary
