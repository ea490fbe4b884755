/*
 * Turns a design hierarchy and the last build's cell counts into row values and sentences, with no
 * state kept between calls. The tree functions meet on the node id, a path with slashes: flatten
 * skips below the ids in the collapsed set, and expandAncestors takes ids out of that set so that
 * a later flatten reaches a deep node. Rows point into the hierarchy they were made from, so it
 * must outlive them unchanged. For the tool tip, usageLines builds its sentences through
 * usageHelpLine, share and shareText, and rowHelp joins such lines to the help from look.
 */
#include "workspace/HierarchyOutline.hpp"

#include "support/ByteCountText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

using Node = DesignHierarchy::Node;

std::string nameOf(const std::filesystem::path& file) { return file.filename().string(); }

// "a", "a and b", "a, b and c".
std::string conjunction(const std::vector<std::string>& items) {
  // The last item is joined with " and ", the ones before it with a comma: three items give "a, b
  // and c". One item stands alone, and an empty list gives an empty text.
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// Searches depth first and stops at the first match, so with a repeated id the earlier node in
// pre-order wins. The pointer refers into the caller's tree, nothing is copied.
const Node* findIn(const Node& node, std::string_view id) {
  if (node.id == id) return &node;
  for (const auto& child : node.children)
    if (const Node* found = findIn(child, id)) return found;
  return nullptr;
}

}  // namespace

void HierarchyOutline::flatten(const Node& node, int depth, const std::set<std::string>& collapsed,
                               std::vector<Row>& rows) {
  // The node's own row comes before the fold test, so a folded node stays visible and only its
  // descendants are left out.
  rows.push_back({&node, depth});
  if (collapsed.contains(node.id)) return;
  // Rows are appended and never cleared here, so several trees can go into one vector, one call
  // per root.
  for (const auto& child : node.children) flatten(child, depth + 1, collapsed, rows);
}

void HierarchyOutline::expandAncestors(std::string_view id, std::set<std::string>& collapsed) {
  std::string prefix;
  std::vector<std::string> pieces;
  // Splits the id at its slashes. The loop runs while start is at most the size; without a further
  // slash, end is the size and the next start lies beyond it, which ends the loop. An empty id
  // gives no pieces.
  for (std::size_t start = 0; start <= id.size();) {
    const auto end = std::min(id.find('/', start), id.size());
    // Empty pieces are dropped, so "a//b" splits like "a/b".
    if (end > start) pieces.emplace_back(id.substr(start, end - start));
    start = end + 1;
  }
  // The last piece is the node itself and keeps its fold state. Comparing k + 1 with the size,
  // instead of k with the size minus 1, avoids unsigned wrap-around when there are no pieces.
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    prefix += (k > 0 ? "/" : "") + pieces[k];
    // Erasing an id that isn't in the set does nothing, so ancestors already unfolded need no
    // test.
    collapsed.erase(prefix);
  }
}

const Node* HierarchyOutline::find(const DesignHierarchy& hierarchy, std::string_view id) {
  // The root is optional: a hierarchy without a top module still has its unused trees searched.
  if (hierarchy.root)
    if (const Node* found = findIn(*hierarchy.root, id)) return found;
  for (const auto& tree : hierarchy.unused)
    if (const Node* found = findIn(tree, id)) return found;
  return nullptr;
}

std::vector<HierarchyOutline::IssueRow> HierarchyOutline::issueRows(const DesignHierarchy& hierarchy) {
  using Issue = DesignHierarchy::Issue;
  std::vector<IssueRow> rows;
  for (std::size_t index = 0; index < hierarchy.issues.size(); ++index) {
    // The id counts positions in the issue list, not rows shown. When issue 1 of three gives no
    // row, the others keep "issue-0" and "issue-2".
    const std::string id = fmt::format("issue-{}", index);
    std::optional<IssueRow> row = std::visit(
        Overloaded{
            [&](const Issue::MissingModule& missing) -> std::optional<IssueRow> {
              // The last field carries the module's name, which no other kind of issue row fills
              // in.
              return IssueRow{id,
                              fmt::format("{} not found ({} in {})", missing.type, missing.instance, nameOf(missing.file)),
                              "questionmark.square.dashed", missing.file, missing.line, missing.type};
            },
            [&](const Issue::DuplicateModule& duplicate) -> std::optional<IssueRow> {
              std::vector<std::string> names;
              for (const auto& file : duplicate.files) names.push_back(nameOf(file));
              std::optional<std::filesystem::path> first;
              // Taking front of an empty vector is undefined, so the row goes without a file when
              // the issue lists none.
              if (!duplicate.files.empty()) first = duplicate.files.front();
              return IssueRow{id, fmt::format("{} declared in {}", duplicate.name, conjunction(names)), "doc.on.doc",
                              first, std::nullopt, std::nullopt};
            },
            [&](const Issue::UnusedFile& unused) -> std::optional<IssueRow> {
              // A file whose modules already show in an unused tree gets no row of its own, or it
              // would be listed twice.
              if (hierarchy.unusedTreeFiles.contains(unused.file)) return std::nullopt;
              return IssueRow{id, nameOf(unused.file) + " isn't used", "doc.badge.ellipsis", unused.file,
                              std::nullopt, std::nullopt};
            },
            [&](const Issue::SeveralTopCandidates& several) -> std::optional<IssueRow> {
              return IssueRow{id, "Several top modules: " + conjunction(several.candidates), "square.stack.3d.up",
                              std::nullopt, std::nullopt, std::nullopt};
            },
            [&](const Issue::TopNotFound& top) -> std::optional<IssueRow> {
              return IssueRow{id, "Top module " + top.name + " not found", "questionmark.square.dashed",
                              std::nullopt, std::nullopt, std::nullopt};
            },
            [&](const Issue::RecursiveInstantiation& recursive) -> std::optional<IssueRow> {
              return IssueRow{id, recursive.type + " instantiates itself", "arrow.triangle.2.circlepath",
                              recursive.file, recursive.line, std::nullopt};
            },
            // A cut tree is told by its own issue text, without a file.
            [&](const Issue::TreeTruncated& truncated) -> std::optional<IssueRow> {
              return IssueRow{id, truncated.message(), "exclamationmark.triangle", std::nullopt, std::nullopt,
                              std::nullopt};
            },
        },
        hierarchy.issues[index].value);
    if (row) rows.push_back(std::move(*row));
  }
  // Encrypted files aren't issues, so their rows follow in a second pass. The full path in the id
  // keeps two files of the same name in different folders apart.
  for (const auto& file : hierarchy.encryptedFiles)
    rows.push_back({"encrypted-" + file.string(), nameOf(file) + " is encrypted IP", "lock", file, std::nullopt,
                    std::nullopt});
  return rows;
}

std::string HierarchyOutline::name(const Node& node) {
  return node.instanceName ? *node.instanceName + " : " + node.type : node.type;
}

HierarchyOutline::Look HierarchyOutline::look(const Node& node) {
  // The visitor names each kind of node without a catch-all, so a kind added to the variant fails
  // to compile until it is given a look.
  return std::visit(
      Overloaded{
          [&](const Node::Module& module) {
            return Look{node.instanceName ? "square.on.square" : "square.stack.3d.up", nameOf(module.file),
                        fmt::format("{}:{}", nameOf(module.file), module.line)};
          },
          [&](const Node::Encrypted& encrypted) {
            return Look{"lock", "encrypted IP", "Encrypted IP in " + nameOf(encrypted.file) + "."};
          },
          [&](const Node::Primitive&) {
            return Look{"cpu", "primitive", "A primitive of the FPGA family, provided by the toolchain."};
          },
          [&](const Node::Missing&) {
            // A module missing inside an `ifdef branch keeps isAlarming false, since the build may
            // not need it. Outside one, the last field below sets it to true.
            if (node.isConditional)
              return Look{"questionmark.square.dashed", "not found (`ifdef)",
                          "Not found, but inside an `ifdef branch that may not be part of this build."};
            return Look{"questionmark.square.dashed", "not found",
                        "No source file declares \u201C" + node.type +
                            "\u201D. The context menu adds a file or library core that has it, or creates the module.",
                        true};
          },
          [&](const Node::Recursive&) {
            return Look{"arrow.triangle.2.circlepath", "recursive", "\u201C" + node.type + "\u201D instantiates itself."};
          },
      },
      node.kind);
}

std::string HierarchyOutline::rowHelp(const Node& node, bool notBuilt, const std::vector<std::string>& usageLines) {
  std::string help = look(node).help;
  // Usage lines win over notBuilt: a row that has counts doesn't get the sentence about being
  // absent from the build.
  if (!usageLines.empty()) {
    for (const auto& line : usageLines) help += "\n" + line;
  } else if (notBuilt) {
    help += "\n" + std::string(notBuiltText);
  }
  return help;
}

std::string HierarchyOutline::cellKindTitle(CellKind kind) {
  switch (kind) {
    case CellKind::lut: return "LUTs";
    case CellKind::ff: return "Flip-flops";
    case CellKind::carry: return "Carry cells";
    case CellKind::ram: return "Block RAMs";
    case CellKind::dsp: return "DSP blocks";
    case CellKind::other: return "Other cells";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind lacks a title.
  return "Other cells";
}

double HierarchyOutline::share(CellKind kind, const InstanceUsage::Instance& instance, const InstanceUsage& usage) {
  const auto total = usage.totals.count(kind);
  // A design with no cells of the kind gives 0 instead of a division by zero. Otherwise 10 cells
  // of 40 give 0.25, and the cap keeps the result at 1 or below.
  return total > 0 ? std::min(1.0, double(instance.total.count(kind)) / double(total)) : 0.0;
}

double HierarchyOutline::shownShare(CellKind kind, const InstanceUsage::Instance& instance, const InstanceUsage& usage,
                                    const Capacity& capacity) {
  // Two things can be absent, the capacity as a whole and its figure for this kind. Both fall
  // through to the share of the design. The chip's share isn't capped here.
  if (capacity)
    if (const auto chip = capacity->share(instance.total, kind)) return *chip;
  return share(kind, instance, usage);
}

std::string HierarchyOutline::shareText(double share) {
  // The share is a fraction: 0.045 gives "4.5%" and 0.45 gives "45%". An exact 0 takes no decimal,
  // which tells it from a tiny share shown as "0.0%".
  return localDecimal(share * 100, share > 0 && share < 0.1 ? 1 : 0) + "%";
}

std::string HierarchyOutline::usageHelpLine(CellKind kind, const InstanceUsage::Instance& instance,
                                            const InstanceUsage& usage, const Capacity& capacity) {
  const auto own = instance.own.count(kind);
  const auto total = instance.total.count(kind);
  // The test compares the counts as a whole, not just this kind. An instance with 12 LUTs and more
  // flip-flops below it still reads "12 alone, 12 with the instances below" for its LUTs.
  const std::string counts = instance.own == instance.total
                                 ? localDecimal(double(total), 0)
                                 : localDecimal(double(own), 0) + " alone, " + localDecimal(double(total), 0) +
                                       " with the instances below";
  const auto chip = capacity ? capacity->share(instance.total, kind) : std::nullopt;
  const std::string chipText = chip ? shareText(*chip) + " of the chip, " : std::string();
  return fmt::format("{}: {} ({}{} of the design)", cellKindTitle(kind), counts, chipText,
                     shareText(share(kind, instance, usage)));
}

std::vector<std::string> HierarchyOutline::usageLines(const InstanceUsage& usage,
                                                      const InstanceUsage::Instance& instance, CellKind shown,
                                                      bool stale, const Capacity& capacity) {
  std::vector<std::string> lines;
  // The order here is the order of the lines. Other cells are left out, and so is a kind the whole
  // design has none of.
  for (CellKind kind : {CellKind::lut, CellKind::ff, CellKind::carry, CellKind::ram, CellKind::dsp})
    if (usage.totals.count(kind) > 0) lines.push_back(usageHelpLine(kind, instance, usage, capacity));
  // Only whether the chip has a figure for the kind counts here, not this
  // instance's cells: an instance with none of them still has a chip share.
  if (!capacity || !capacity->share(InstanceUsage::Counts{}, shown))
    lines.push_back("The bars for " + cellKindTitle(shown) +
                    " show the share of the design: the chip's datasheet has no figure to compare with.");
  if (stale) lines.emplace_back("From the last build: the sources changed since.");
  return lines;
}

std::optional<CellKind> HierarchyOutline::shownKind(const std::vector<CellKind>& kinds, CellKind stored) {
  // The empty case must come first, because front below needs at least one element.
  if (kinds.empty()) return std::nullopt;
  return std::ranges::find(kinds, stored) != kinds.end() ? stored : kinds.front();
}

}  // namespace quarnel
