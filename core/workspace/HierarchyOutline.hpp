#pragma once
// The hierarchy tab's rows as plain values: the visible rows of a tree with
// some nodes folded, the ancestors a reveal unfolds, the issue rows, and
// each row's symbol, tag and help text with the usage lines of the last
// build. The view draws these; nothing here knows about widgets.

#include "flow/InstanceUsage.hpp"
#include "design/DesignHierarchy.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct HierarchyOutline {
  using Node = DesignHierarchy::Node;

  /// One visible node row; depth 0 is a root.
  struct Row {
    const Node* node = nullptr;
    int depth = 0;
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// One problem row under "Issues".
  struct IssueRow {
    std::string id;  ///< "issue-<index>" or "encrypted-<full path>"
    std::string text;
    std::string symbol;
    std::optional<std::filesystem::path> file;
    std::optional<std::int64_t> line;
    std::optional<std::string> missingModule;
    friend bool operator==(const IssueRow&, const IssueRow&) = default;
  };
  /// How a node row looks without usage.
  struct Look {
    std::string symbol;
    std::string tag;
    std::string help;
    bool isAlarming = false;  ///< drawn in red: a module no file declares
    friend bool operator==(const Look&, const Look&) = default;
  };

  /// Appends the node and, unless it is folded, its descendants in pre-order.
  static void flatten(const Node& node, int depth, const std::set<std::string>& collapsed, std::vector<Row>& rows);
  /// Unfolds every ancestor of the id ("a/b/c" unfolds "a" and "a/b"), not the node itself.
  static void expandAncestors(std::string_view id, std::set<std::string>& collapsed);
  /// The node with the id, depth first from the root, then the unused trees.
  static const Node* find(const DesignHierarchy& hierarchy, std::string_view id);
  static std::vector<IssueRow> issueRows(const DesignHierarchy& hierarchy);

  /// "u_alu : alu", or the bare type for a root.
  static std::string name(const Node& node);
  static Look look(const Node& node);
  /// The row's tool tip: the look's help, then why it is dimmed or its usage lines.
  static std::string rowHelp(const Node& node, bool notBuilt, const std::vector<std::string>& usageLines);

  static std::string cellKindTitle(CellKind kind);
  using Capacity = std::optional<InstanceUsage::Capacity>;
  /// "LUTs: 12 alone, 40 with the instances below (3.1% of the chip, 25% of
  /// the design)"; the chip's share only where the capacity has a figure.
  static std::string usageHelpLine(CellKind kind, const InstanceUsage::Instance& instance, const InstanceUsage& usage,
                                   const Capacity& capacity = std::nullopt);
  /// The usage lines of a row whose bar shows `shown`; the datasheet
  /// sentence when the bar can only show the share of the design.
  static std::vector<std::string> usageLines(const InstanceUsage& usage, const InstanceUsage::Instance& instance,
                                             CellKind shown, bool stale, const Capacity& capacity = std::nullopt);
  /// The stored kind when the build counted it, else the first it counted.
  static std::optional<CellKind> shownKind(const std::vector<CellKind>& kinds, CellKind stored);
  /// The share of the design, from 0 to 1.
  static double share(CellKind kind, const InstanceUsage::Instance& instance, const InstanceUsage& usage);
  /// The share a bar shows: of the chip where the capacity has a figure
  /// for the kind (above 1 when over capacity), else of the design.
  static double shownShare(CellKind kind, const InstanceUsage::Instance& instance, const InstanceUsage& usage,
                           const Capacity& capacity);
  /// "45%", with one decimal between 0 and 10%: "4.5%", "0.0%".
  static std::string shareText(double share);

  static constexpr std::string_view noTopText = "No top module: none of the source files declares a module.";
  static constexpr std::string_view notBuiltText =
      "Not in the last build: switched off by a parameter (generate) or removed by synthesis.";
};

}  // namespace quarnel
