// Usage rows that Vivado and Quartus scripts count on the build host. Each
// row already includes its children, so a row's own cells are its total
// less its direct children's totals.

#include "flow/InstanceUsage.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

// One row as the script wrote it: path is still in the vendor's form, and carry and ram18 may be
// missing.
struct VendorRow {
  std::string path;
  std::int64_t lut = 0;
  std::int64_t ff = 0;
  std::optional<std::int64_t> carry;
  std::int64_t ram = 0;
  std::optional<std::int64_t> ram18;
  std::int64_t dsp = 0;
};

void readJson(JsonIn& in, VendorRow& row) {
  in.required("path", row.path);
  in.required("lut", row.lut);
  in.required("ff", row.ff);
  in.optional("carry", row.carry);
  in.required("ram", row.ram);
  in.optional("ram18", row.ram18);
  in.required("dsp", row.dsp);
}

struct VendorReport {
  std::vector<VendorRow> instances;
};

void readJson(JsonIn& in, VendorReport& report) { in.required("instances", report.instances); }

// Empty pieces are dropped, so "|top|sub:u1" splits into "top" and "sub:u1". A missing separator
// ends the last piece at the text's end, and the next start then lies past it and stops the loop.
std::vector<std::string> pieces(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = std::min(text.find(separator, start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joinedWithDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ".") + part;
  return out;
}

std::size_t depth(std::string_view path) { return pieces(path, '.').size(); }

// The top's path "" has depth 0, so its children are the paths of one piece. The added dot keeps
// "u10.a" from passing as a child of "u1".
bool isDirectChild(std::string_view child, std::string_view parent) {
  if (depth(child) != depth(parent) + 1) return false;
  return parent.empty() || child.starts_with(std::string(parent) + ".");
}

std::int64_t atLeastZero(std::int64_t value) { return value < 1 ? 0 : value; }

}  // namespace

std::string InstanceUsage::vendorPath(std::string_view path) {
  // A leading '|' marks the Quartus form; other paths are split at '/'.
  if (!path.starts_with('|')) return joinedWithDots(pieces(path, '/'));
  auto parts = pieces(path, '|');
  if (parts.size() < 2) return "";
  std::vector<std::string> names;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // "fifo:u2" gives "u2", the last piece; a part without a colon stays whole. The loop starts at
    // 1 to leave out the top.
    auto named = pieces(parts[i], ':');
    names.push_back(named.empty() ? parts[i] : named.back());
  }
  return joinedWithDots(names);
}

std::expected<InstanceUsage, InstanceUsage::Failure> InstanceUsage::fromVendorReport(std::string_view bytes) {
  auto report = decodeJsonText<VendorReport>(bytes);
  if (!report) return std::unexpected(Failure{Failure::Unreadable{report.error().description()}});
  std::map<std::string, Counts> byPath;
  for (const auto& row : report->instances) {
    // The values follow the field order of Counts, so a change there must be matched here.
    Counts counts{row.lut, row.ff, row.carry.value_or(0), row.ram, row.dsp, std::nullopt, std::nullopt};
    if (row.ram18 && *row.ram18 >= 1) counts.ramHalves = row.ram18;
    // A later row with the same dotted path replaces the earlier one.
    byPath[vendorPath(row.path)] = counts;
  }
  auto top = byPath.find("");
  // The totals come from the top's row, so a report without one can't be used.
  if (top == byPath.end()) return std::unexpected(Failure{Failure::NoTop{}});
  InstanceUsage usage;
  usage.totals = top->second;
  for (const auto& [path, total] : byPath) {
    // Children's totals are subtracted, not their own cells, so deeper levels aren't taken off
    // twice. With LUT totals of 100 for the top, 60 for "u1" and 25 for "u1.u2", the own counts
    // are 40, 35 and 25, which add up to 100 again.
    Counts own = total;
    own.other.reset();
    for (const auto& [childPath, child] : byPath) {
      if (!isDirectChild(childPath, path)) continue;
      // Stops at zero where the children's rows add up to more than their parent's.
      own.lut = atLeastZero(own.lut - child.lut);
      own.ff = atLeastZero(own.ff - child.ff);
      own.carry = atLeastZero(own.carry - child.carry);
      own.ram = atLeastZero(own.ram - child.ram);
      own.dsp = atLeastZero(own.dsp - child.dsp);
      auto halves = own.ramHalves.value_or(0) - child.ramHalves.value_or(0);
      own.ramHalves = halves < 1 ? std::nullopt : std::optional(halves);
    }
    usage.instances.push_back({path, own, total});
  }
  return usage;
}

}  // namespace quarnel
