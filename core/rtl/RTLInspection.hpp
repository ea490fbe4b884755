#pragma once
// What the RTL inspector lists for a selection: a node's inputs and
// outputs, or a net's driver and loads, each row with the text of its link
// and where the link leads. Long lists stop at 12 rows and count the rest.

#include "rtl/RTLGraph.hpp"
#include "rtl/RTLSelection.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct RTLInspection {
  static constexpr std::size_t listedRows = 12;

  struct Row {
    std::string pin;       ///< this end's pin with its arrow, for node rows
    std::string link;      ///< the text of the link
    RTLSelection target;   ///< where the link leads
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Node {
    RTLNode::Kind kind = RTLNode::Kind::generic;
    std::string title;
    std::optional<std::string> name;  ///< cells only
    std::vector<Row> inputs;          ///< all of them
    std::vector<Row> outputs;         ///< the first 12
    std::size_t moreOutputs = 0;
    friend bool operator==(const Node&, const Node&) = default;
  };
  struct Net {
    std::string title;
    std::int64_t width = 1;
    bool isNamed = false;
    std::string baseName;  ///< the label up to its range: what instruments probe
    Row driver;
    std::vector<Row> loads;  ///< the first 12
    std::size_t moreLoads = 0;
    friend bool operator==(const Net&, const Net&) = default;
  };

  /// None when the selected id is not in the graph (after a reload).
  static std::optional<Node> node(const RTLGraph& graph, const std::string& id);
  static std::optional<Net> net(const RTLGraph& graph, const std::string& edgeId);
  /// A node by its title (and a cell's name after it); the id when unknown.
  static std::string endpointText(const RTLGraph& graph, const std::string& nodeId);
};

}  // namespace quarnel
