/*
 * Turns a memory request, and what was learned of its init file and cost, into the answer an agent
 * gets, and words the problems of a request or an init file as sentences. memorySetup fills the
 * memory's own fields first, then passes the answer through takeCost and finishSetup, which add
 * what it shares with other block setups. The notes travel between these two calls, so their order
 * matters. The two text functions each visit a variant and pick the sentence by its type. The JSON
 * functions handle the memory's keys and leave the rest to the BlockSetup overloads.
 */
#include "answers/MemorySetupAnswer.hpp"

#include "generation/memories/MemoryGenerator.hpp"
#include "generation/memories/MemoryText.hpp"

#include <fmt/format.h>

namespace quarnel::AgentSummary {

using MemoryInitProblem = MemoryInitFile::Problem;

// Image and estimate may each be absent. The request's initFile is reported either way, so an
// answer can name an init file and still lack wordsFilled and format. The file and the notes are
// moved onward at the end.
MemorySetup memorySetup(const MemoryRequest& request, const std::optional<MemoryInitFile::Image>& image,
                        const std::optional<MemoryGenerator::EstimateResult>& estimate, std::optional<std::string> file,
                        std::string_view clock, const std::optional<std::string>& vendorTool) {
  MemorySetup answer;
  answer.name = request.name;
  answer.kind = std::string(jsonName(request.kind));
  answer.width = request.width;
  answer.depth = request.depth;
  // Only an outputRegister that equals true adds the second clock; false or unset gives 1, which
  // is also the field's default.
  answer.readLatency = request.outputRegister == true ? 2 : 1;
  // The names come from the generator rather than from a list kept here, so the answer follows the
  // generator when its ports change.
  for (const auto& port : MemoryGenerator::portNames(request)) answer.ports.push_back(port.name);
  answer.initFile = request.initFile;
  // Both fields come from the converted image, so they are set together or not at all.
  if (image) {
    answer.wordsFilled = image->used;
    answer.format = std::string(jsonName(image->format));
  }
  // takeCost hands back the list of notes that the lines below extend, so it has to run before the
  // notes on reading and writing are added. The text pieces are fragments with their own spaces
  // and full stops, so changing one means checking the whole sentence.
  auto notes = takeCost(
      answer, blockCostSummary(estimate,
                               {"a memory", ".",
                                "Counted from the M9K sizes (MAX 10, Cyclone 10 LP): Yosys can't map an Intel memory "
                                "with contents. Quartus builds the design; the build's utilization shows what it placed.",
                                " builds the design and may choose differently (some small memories go into logic). The "
                                "build's utilization shows what it placed."},
                               vendorTool));
  using enum MemoryRequest::Kind;
  // The two-port kinds share one warning and the single-port kind has its own note. A kind not
  // named here, such as one that is never written, gets neither.
  if (request.kind == simpleDualPort || request.kind == trueDualPort)
    notes.push_back("Reading an address in the clock the other port writes it gives an undefined value.");
  else if (request.kind == singlePort)
    notes.push_back("The output holds its value while writing.");
  // The snippet uses the caller's clock net, so it has to be the net the design really has.
  answer.instance = MemoryGenerator::instanceSnippet(request, clock);
  // The file and notes are moved here, so nothing after this call may read them, and a new note
  // must be pushed before it. The text begins with a space because it continues a sentence.
  finishSetup(answer, std::move(file), std::move(notes), request.name,
              " in the design (the instance below; connect the wires), then simulate or build. Quarnel converts the "
              "init file before every build and simulation.");
  return answer;
}

std::string memoryIssueText(const MemoryRequest::Issue& issue) {
  using I = MemoryRequest::Issue;
  // The branches are chosen at compile time. The last else tests no type, so a new alternative of
  // the variant would compile and read as the base address sentence unless it gets its own branch
  // above.
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        // The ranges in these sentences are plain text, not taken from the limits that raise the
        // issue; when a limit changes, the sentence must change too.
        if constexpr (std::is_same_v<T, I::WidthOutOfRange>)
          return fmt::format("Width {} is out of range: 1 to 64 bits.", found.width);
        else if constexpr (std::is_same_v<T, I::DepthOutOfRange>)
          return fmt::format("Depth {} is out of range: 2 to 1,048,576 words.", found.depth);
        else if constexpr (std::is_same_v<T, I::ByteEnablesNeedBytes>)
          return fmt::format("Byte enables need a width that's a multiple of 8 (not {}).", found.width);
        else if constexpr (std::is_same_v<T, I::TrueDualPortUnavailable>)
          return fmt::format("True dual-port maps onto block RAM on ECP5 and xilinx7 only, not on {}; use "
                             "simpleDualPort.",
                             found.family);
        else if constexpr (std::is_same_v<T, I::RomNeedsInitFile>) return "A ROM needs an init file (initFile).";
        else return "The base address can't be negative.";
      },
      issue.value);
}

std::string initFileProblemText(const MemoryInitProblem& problem, std::string_view path) {
  std::string place(path);
  if (const auto line = problem.line(); line && *line >= 1) place += fmt::format(" line {}", *line);
  const auto hex = [](std::int64_t value) { return MemoryText::address(value); };
  // As in memoryIssueText, the final else takes whatever type is left, here the file outside the
  // project folder. Branches about a spot in the file use place; those about the whole file use
  // path.
  return std::visit(
      [&](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, MemoryInitProblem::Unreadable>) {
          // The problem's path field has two uses. If it equals the path asked for, the file
          // couldn't be read; otherwise its text is given as the reason the conversion failed.
          if (found.path == path)
            return std::string(path) + " can't be read: check the path (relative to the project, or absolute).";
          return std::string(path) + " couldn't be converted: " + found.path;
        } else if constexpr (std::is_same_v<T, MemoryInitProblem::BadValue>)
          return fmt::format("\"{}\" in {} isn't a number in the file's format.", found.text, place);
        else if constexpr (std::is_same_v<T, MemoryInitProblem::ValueTooWide>)
          return fmt::format("\"{}\" in {} doesn't fit into {} bits: widen the memory or check the format.",
                             found.text, place, found.width);
        else if constexpr (std::is_same_v<T, MemoryInitProblem::AddressOutOfRange>) {
          // With a suggested base the sentence can name the exact value to pass; without one it
          // offers both remedies, a deeper memory or a base address.
          if (found.suggestedBase)
            return fmt::format("Address {} in {} is past the memory's {} words; the file starts at {}: pass that as "
                               "baseAddress.",
                               hex(found.address), place, found.depth, hex(*found.suggestedBase));
          return fmt::format("Address {} in {} is past the memory's {} words: make it deeper or set baseAddress.",
                             hex(found.address), place, found.depth);
        } else if constexpr (std::is_same_v<T, MemoryInitProblem::BelowBase>)
          return fmt::format("Address {} in {} is below baseAddress {}.", hex(found.address), place, hex(found.base));
        else if constexpr (std::is_same_v<T, MemoryInitProblem::Checksum>)
          return fmt::format("The record checksum in {} is wrong; the file may be damaged.", place);
        else if constexpr (std::is_same_v<T, MemoryInitProblem::BadRecord>)
          return place + " isn't a valid record of the file's format.";
        else if constexpr (std::is_same_v<T, MemoryInitProblem::WidthMismatch>)
          return fmt::format("{} declares WIDTH={}; the memory is {} bits wide.", path, found.file, found.memory);
        else if constexpr (std::is_same_v<T, MemoryInitProblem::Empty>) return std::string(path) + " holds no values.";
        else
          return std::string(path) + " is outside the project folder: give a file inside the project (relative "
                                     "to its root).";
      },
      problem.value);
}

void readJson(JsonIn& in, MemorySetup& value) {
  in.required("name", value.name);
  in.required("kind", value.kind);
  in.required("width", value.width);
  in.required("depth", value.depth);
  in.required("readLatency", value.readLatency);
  in.required("ports", value.ports);
  // These three are absent for a memory without an init file, so reading must not demand them.
  in.optional("initFile", value.initFile);
  in.optional("wordsFilled", value.wordsFilled);
  in.optional("format", value.format);
  // The cast selects the BlockSetup overload. Without it the call would pick this same function
  // again and never end.
  readJson(in, static_cast<BlockSetup&>(value));
}

void writeJson(JsonOut& out, const MemorySetup& value) {
  out.put("name", value.name);
  out.put("kind", value.kind);
  out.put("width", value.width);
  out.put("depth", value.depth);
  out.put("readLatency", value.readLatency);
  out.put("ports", value.ports);
  out.put("initFile", value.initFile);
  out.put("wordsFilled", value.wordsFilled);
  out.put("format", value.format);
  // The cast is needed for the same reason as in readJson. A key added to one of the two functions
  // has to be added to the other.
  writeJson(out, static_cast<const BlockSetup&>(value));
}

}  // namespace quarnel::AgentSummary
