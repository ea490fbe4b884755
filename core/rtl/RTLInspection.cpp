/*
 * Turns a selected node or edge id into rows for display by scanning the graph's nodes and edges.
 * Both lookups give nullopt for an id that is absent, and otherwise list rows in edge order. A
 * node's rows lead to edges, while a net's rows lead to nodes.
 */
#include "rtl/RTLInspection.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// The graph builder names a bit without a net by "$" and its number, such as $42, so a leading '$'
// counts as unnamed.
bool isNamedNet(const RTLEdge& edge) { return !edge.netName.empty() && !edge.netName.starts_with('$'); }

std::string netLink(const RTLGraph& graph, const RTLEdge& edge, const std::string& farEnd) {
  return isNamedNet(edge) ? edge.label() : RTLInspection::endpointText(graph, farEnd);
}

}  // namespace

std::string RTLInspection::endpointText(const RTLGraph& graph, const std::string& nodeId) {
  const auto node = std::ranges::find_if(graph.nodes, [&](const RTLNode& n) { return n.id == nodeId; });
  if (node == graph.nodes.end()) return nodeId;
  if (node->isPort()) return node->label();
  return node->label() + " " + node->subtitle();
}

std::optional<RTLInspection::Node> RTLInspection::node(const RTLGraph& graph, const std::string& id) {
  const auto found = std::ranges::find_if(graph.nodes, [&](const RTLNode& n) { return n.id == id; });
  if (found == graph.nodes.end()) return std::nullopt;
  Node node;
  node.kind = found->kind;
  node.title = found->label();
  if (!found->isPort()) node.name = found->name;
  for (const auto& edge : graph.edges) {
    // Tested apart from the driving end, so an edge from a node back to itself gets a row on both
    // sides.
    if (edge.to.node == id)
      node.inputs.push_back({edge.to.pin + " \u2190", netLink(graph, edge, edge.from.node), RTLSelection::edge(edge.id())});
    if (edge.from.node == id) {
      if (node.outputs.size() < listedRows)
        node.outputs.push_back(
            {edge.from.pin + " \u2192", netLink(graph, edge, edge.to.node), RTLSelection::edge(edge.id())});
      else
        ++node.moreOutputs;
    }
  }
  return node;
}

std::optional<RTLInspection::Net> RTLInspection::net(const RTLGraph& graph, const std::string& edgeId) {
  const auto found = std::ranges::find_if(graph.edges, [&](const RTLEdge& edge) { return edge.hasId(edgeId); });
  if (found == graph.edges.end()) return std::nullopt;
  Net net;
  net.title = found->label();
  net.width = found->width;
  net.isNamed = isNamedNet(*found);
  // With neither character present, find_first_of gives npos and the whole title stays;
  // "data[7:0]" becomes "data".
  net.baseName = net.title.substr(0, net.title.find_first_of("[ "));
  const auto endpoint = [&](const RTLPin& pin) {
    return Row{{}, endpointText(graph, pin.node) + " \u00b7 " + pin.pin, RTLSelection::node(pin.node)};
  };
  net.driver = endpoint(found->from);
  for (const auto& edge : graph.edges) {
    // The selected edge passes this too, so a net has at least one load; of 15, 12 are listed and
    // moreLoads is 3.
    if (edge.from != found->from) continue;
    if (net.loads.size() < listedRows)
      net.loads.push_back(endpoint(edge.to));
    else
      ++net.moreLoads;
  }
  return net;
}

}  // namespace quarnel
