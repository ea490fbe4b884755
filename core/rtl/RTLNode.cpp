/*
 * Turns netlist names and cell types into the text and kind that a diagram shows. Titles and
 * subtitles are built from a node's stored fields, with ports and cells treated differently. A raw
 * cell type is matched by substrings to pick a kind, and is unpacked separately into display text,
 * where each parameter is decoded if possible and otherwise kept as written.
 */
#include "rtl/RTLNode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quarnel {

std::string RTLNode::label() const {
  if (!isPort()) return cellType;
  // A one-bit port shows its bare name; a width of 8 gives "data[7:0]".
  if (width < 2) return name.str();
  return fmt::format("{}[{}:0]", name, width - 1);
}

std::string RTLNode::subtitle() const {
  const auto [head, tail] = subtitleParts();
  return std::string(head).append(tail);
}

std::pair<std::string_view, std::string_view> RTLNode::subtitleParts() const {
  if (isPort()) return {};
  return RTLName::readableParts(name.view());
}

RTLNode::Kind RTLNode::kindForCellType(std::string_view type) {
  std::string u(type);
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  const std::string_view s = u;
  auto has = [&](std::string_view part) { return s.find(part) != std::string_view::npos; };
  // The order of these tests decides types that match several: one holding both "LUT" and "RAM"
  // becomes a lut. Matching is on the upper-cased copy, so "$mem" types are found too.
  if (has("DFF") || has("LATCH") || s.ends_with("_FF") || s.starts_with("FD")) return Kind::register_;
  if (has("LUT")) return Kind::lut;
  if (has("CARRY") || has("CCU2") || s == "ALU") return Kind::carry;
  if (has("RAM") || s.starts_with("$MEM") || has("DP16K")) return Kind::ram;
  if (s.starts_with("SB_IO") || s.ends_with("BUF") || s.ends_with("BUFG") || has("_IO")) return Kind::io;
  return Kind::generic;
}

std::string RTLNode::displayCellType(std::string_view type) {
  if (type.starts_with('\\')) type.remove_prefix(1);
  if (!type.starts_with("$paramod")) return std::string(type);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= type.size();) {
    // The last piece has no backslash after it, so its end is clamped to the size; start then
    // passes the size and ends the loop.
    const auto end = std::min(type.find('\\', start), type.size());
    if (end > start) pieces.push_back(type.substr(start, end - start));
    start = end + 1;
  }
  // The first piece is the "$paramod" marker and the second the module's name:
  // "$paramod\fifo\DEPTH=4'1000" gives "fifo (DEPTH=8)".
  if (pieces.size() < 2) return std::string(type);
  std::string text(pieces[1]);
  for (std::size_t i = 2; i < pieces.size(); ++i)
    text += fmt::format("{}{}", i == 2 ? " (" : ", ", formatParameter(pieces[i]));
  if (pieces.size() > 2) text += ')';
  return text;
}

std::string RTLNode::formatParameter(std::string_view parameter) {
  const std::string unchanged(parameter);
  const auto equals = parameter.find('=');
  if (equals == std::string_view::npos) return unchanged;
  const auto apostrophe = parameter.find('\'');
  if (apostrophe == std::string_view::npos || apostrophe < equals) return unchanged;
  std::string_view widthText = parameter.substr(equals + 1, apostrophe - equals - 1);
  const bool isSigned = widthText.starts_with('s');
  if (isSigned) widthText.remove_prefix(1);
  int width = 0;
  const auto [end, ec] = std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
  if (widthText.empty() || ec != std::errc{} || end != widthText.data() + widthText.size()) return unchanged;
  const std::string_view bits = parameter.substr(apostrophe + 1);
  // At most 62 bits keeps both the value and the shift by width below within a signed 64-bit
  // integer.
  if (width < 1 || width > 62 || bits.size() != std::size_t(width)) return unchanged;
  std::int64_t value = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') return unchanged;
    value = (value << 1) | std::int64_t(c == '1');
  }
  // Two's complement: "N=s4'1110" reads 14, less 16 gives "N=-2".
  if (isSigned && bits.front() == '1') value -= std::int64_t(1) << width;
  return fmt::format("{}={}", parameter.substr(0, equals), value);
}

}  // namespace quarnel
