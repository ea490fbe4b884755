/*
 * Turns a capture into VCD text and stores such text as a new file. The header sorts the lanes
 * into a scope tree by their dotted paths and declares one variable per lane plus the trigger
 * marker; the body then walks the samples and writes values under time stamps. Both parts derive a
 * variable's identifier from its lane index, with the marker using the index after the last lane,
 * so the two numberings must stay in step.
 */
#include "readout/VCDWriter.hpp"

#include "instruments/LogicAnalyzerSettings.hpp"
#include "support/Json.hpp"
#include "support/PinCaptureVCD.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace quarnel {

namespace {

// One module scope while the tree is built; a variable pairs its last path piece with its lane
// index. Children are held by pointer, so a node keeps its address when its parent's list grows,
// and the list keeps scopes in order of first appearance.
struct ScopeNode {
  std::vector<std::pair<std::string, std::unique_ptr<ScopeNode>>> children;
  std::vector<std::pair<std::string, std::size_t>> variables;

  ScopeNode& child(const std::string& name) {
    for (auto& [childName, node] : children)
      if (childName == name) return *node;
    return *children.emplace_back(name, std::make_unique<ScopeNode>()).second;
  }
};

std::vector<std::string> pathPieces(const std::string& path) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Empty pieces are skipped: "cpu..pc" gives cpu and pc, and a path of dots alone gives nothing.
  while (start <= path.size()) {
    const auto dot = std::min(path.find('.', start), path.size());
    if (dot > start) pieces.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  return pieces;
}

std::string conditionText(const LogicAnalyzerSettings::Trigger& trigger) {
  std::string text = trigger.probe + " " + std::string(jsonName(trigger.condition));
  if (trigger.value) text += " " + std::to_string(*trigger.value);
  return text;
}

std::string megahertz(std::int64_t hertz) {
  // Three decimals, then trailing zeros go: 12500000 gives 12.500 and then 12.5. The point ends
  // the stripping, so 100000000 gives 100, not 1.
  auto text = fmt::format("{:.3f}", static_cast<double>(hertz) / 1e6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::int64_t rounded(double value) { return std::llround(value); }

/// The lane's bits in a sample, bit 0 its lowest; `width` is 1 to 64.
// Nine bytes hold any 64-bit lane at any bit offset.
__extension__ using Word128 = unsigned __int128;

// For sample 2 of 3 bytes each and a lane at bit 10, the base is bit 58: byte 7, shift 2.
std::uint64_t laneWord(const LACapture& capture, std::int64_t sample, std::int64_t lsb, std::int64_t width) {
  const auto base = sample * capture.bytesPerSample * 8 + lsb;
  const auto first = static_cast<std::size_t>(base / 8);
  const auto shift = static_cast<unsigned>(base % 8);
  Word128 bits = 0;
  // The fast path copies 16 bytes, so it needs that many left in the data; near the end the loop
  // gathers at most nine, and missing bytes read as zero.
  if (first + sizeof bits <= capture.data.size()) {
    std::memcpy(&bits, capture.data.data() + first, sizeof bits);  // little-endian, as the samples are packed
  } else {
    for (std::size_t k = 0; k < 9 && first + k < capture.data.size(); ++k)
      bits |= static_cast<Word128>(capture.data[first + k]) << (8 * k);
  }
  bits >>= shift;
  // Shifting a 64-bit one by 64 is undefined, so a full-width lane skips the mask.
  return width >= 64 ? static_cast<std::uint64_t>(bits)
                     : static_cast<std::uint64_t>(bits) & ((std::uint64_t{1} << width) - 1);
}

void writeScope(std::string& out, const std::string& name, const ScopeNode& node,
                const std::vector<LogicAnalyzerLayout::Lane>& lanes) {
  out += "$scope module " + name + " $end\n";
  for (const auto& [variable, lane] : node.variables) {
    const auto width = lanes[lane].width;
    out += fmt::format("$var wire {} {} {}", width, PinCaptureVCD::identifierCode(static_cast<std::int64_t>(lane)),
                       variable);
    if (width >= 2) out += fmt::format(" [{}:0]", width - 1);
    out += " $end\n";
  }
  for (const auto& [childName, child] : node.children) writeScope(out, childName, *child, lanes);
  out += "$upscope $end\n";
}

std::string header(const LACapture& capture, const std::string& topScope, Date date,
                   const std::optional<std::string>& source, double period) {
  const auto& layout = capture.layout;
  std::string out = "$date " + iso8601(date) + " $end\n";
  out += "$version Quarnel logic analyzer capture $end\n";
  out += fmt::format("$comment {} samples sampled on {}", capture.sampleCount(), layout.clock);
  out += layout.clockHz ? " at " + megahertz(*layout.clockHz) + " MHz" : " (frequency unknown: 1 ns per sample)";
  if (layout.sampleEvery) out += fmt::format(", every {} clocks", *layout.sampleEvery);
  if (layout.storeWhen)
    out += ", stored only when " + conditionText(*layout.storeWhen) + ": times are sample numbers (1 us each)";
  out += ", " + (layout.trigger ? "trigger " + conditionText(*layout.trigger) : std::string("trigger at once"));
  out += fmt::format(", trigger sample {} at {} ps", capture.triggerIndex,
                     rounded(static_cast<double>(capture.triggerIndex) * period));
  if (source) out += ", read from " + *source;
  out += ". $end\n";
  if (layout.storeWhen) out += "$comment quarnel-samples: one entry per stored sample $end\n";
  out += "$timescale 1ps $end\n";

  ScopeNode top;
  for (std::size_t j = 0; j < layout.lanes.size(); ++j) {
    auto pieces = pathPieces(layout.lanes[j].path);
    // The steps below need at least one piece, since back() on an empty vector is undefined.
    if (pieces.empty()) pieces.push_back(layout.lanes[j].path);
    ScopeNode* node = &top;
    // Every piece but the last is a scope; lanes sharing a prefix share its nodes.
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) node = &node->child(pieces[k]);
    node->variables.emplace_back(pieces.back(), j);
  }
  writeScope(out, topScope, top, layout.lanes);
  out += "$scope module quarnel_la $end\n$var wire 1 " +
         PinCaptureVCD::identifierCode(static_cast<std::int64_t>(layout.lanes.size())) + " trigger $end\n$upscope $end\n";
  out += "$enddefinitions $end\n";
  return out;
}

}  // namespace

std::string VCDWriter::write(const LACapture& capture, const std::string& topScope, Date date,
                             const std::optional<std::string>& source) {
  const auto& layout = capture.layout;
  const bool stored = layout.storeWhen.has_value();
  // Without a known period a stored sample lasts 1 us and an ordinary one 1 ns, as the header's
  // comment tells the reader.
  const double period = capture.picosecondsPerSample().value_or(stored ? 1e6 : 1000.0);
  std::string out = header(capture, topScope, date, source, period);

  std::vector<std::string> codes;
  for (std::size_t j = 0; j < layout.lanes.size(); ++j)
    codes.push_back(PinCaptureVCD::identifierCode(static_cast<std::int64_t>(j)));
  const auto triggerCode = PinCaptureVCD::identifierCode(static_cast<std::int64_t>(layout.lanes.size()));
  // Lanes up to 64 bits are compared as numbers and written only when they
  // change; wider ones as bit texts.
  std::vector<std::uint64_t> lastWord(layout.lanes.size());
  std::vector<std::string> last(layout.lanes.size());
  // Forces each lane's first sample out, even when it equals the zero or empty text that the last
  // values start with.
  std::vector<bool> seen(layout.lanes.size(), false);
  std::string block, value;
  const auto samples = capture.sampleCount();
  out.reserve(out.size() + static_cast<std::size_t>(samples) * (layout.lanes.size() + 2) * 3);
  for (std::int64_t i = 0; i < samples; ++i) {
    block.clear();
    for (std::size_t j = 0; j < layout.lanes.size(); ++j) {
      const auto& lane = layout.lanes[j];
      // With a store condition, multi-bit lanes are written at each sample even when unchanged;
      // single bits still only on change.
      const bool always = stored && lane.width >= 2;
      if (lane.width >= 1 && lane.width <= 64) {
        const auto word = laneWord(capture, i, lane.lsb, lane.width);
        if (seen[j] && word == lastWord[j] && !always) continue;
        lastWord[j] = word;
        value.assign(static_cast<std::size_t>(lane.width), '0');
        // The text has the highest bit first: word 5 in a 4-bit lane gives 0101.
        for (std::int64_t k = 0; k < lane.width; ++k)
          if ((word >> k) & 1) value[static_cast<std::size_t>(lane.width - 1 - k)] = '1';
      } else {
        value = capture.laneBits(i, lane.lsb, lane.width);
        if (seen[j] && value == last[j] && !always) continue;
        last[j] = value;
      }
      seen[j] = true;
      if (lane.width >= 2) block.push_back('b');
      block.append(value);
      if (lane.width >= 2) block.push_back(' ');
      block.append(codes[j]);
      block.push_back('\n');
    }
    // The marker rises at the trigger sample and falls at the next one, if the capture has one.
    if (i == capture.triggerIndex) block.append("1").append(triggerCode).append("\n");
    if (i == capture.triggerIndex + 1) block.append("0").append(triggerCode).append("\n");
    if (i == 0) {
      out.append("#0\n$dumpvars\n").append(block);
      // The marker needs a starting value too; when the trigger is sample 0 the block already
      // holds its 1.
      if (capture.triggerIndex != 0) out.append("0").append(triggerCode).append("\n");
      out.append("$end\n");
    } else if (!block.empty()) {
      // Times come from the index, not from a running sum, so rounding does not build up: at
      // 37037.037 ps a sample, sample 27 lies at 1000000, where adding whole steps of 37037 would
      // give 999999.
      out.append("#").append(std::to_string(rounded(static_cast<double>(i) * period))).append("\n").append(block);
    }
  }
  // The closing time stamp gives the last sample its length.
  if (samples > 0) out += fmt::format("#{}\n", rounded(static_cast<double>(samples) * period));
  return out;
}

std::expected<std::filesystem::path, FileError> VCDWriter::save(const std::filesystem::path& projectFolder,
                                                                const std::string& text, Date date) {
  auto stamp = iso8601(date);
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return FolderBoundary(projectFolder).createNumberedFile(projectFolder / "build" / ".reports" / "captures",
                                                          "capture-" + stamp, ".vcd", text);
}

}  // namespace quarnel
