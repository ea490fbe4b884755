/*
 * Feeds a yosys netlist through the reader into a graph builder and maps whatever goes wrong to
 * the parser's own error type. File reading, layout and indexing build on each other: loadDrawings
 * calls load, which calls read. Each stage passes the error of the one before it on unchanged.
 */
#include "rtl/NetlistParser.hpp"

#include "rtl/RTLGraphBuilder.hpp"
#include "rtl/YosysNetlistReader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace quarnel {

using DecodeKind = YosysNetlist::DecodeFailure::Kind;

// The path entries are joined with dots, so modules, top, cells gives "modules.top.cells: " and
// then the detail.
std::string NetlistParser::describe(const YosysNetlist::DecodeFailure& failure) {
  std::string path;
  for (const auto& entry : failure.path) path += (path.empty() ? "" : ".") + entry;
  if (path.empty()) return failure.detail;
  return path + ": " + failure.detail;
}

NetlistParser::Error NetlistParser::failure(const YosysNetlist::DecodeFailure& failure) {
  // A wrong type at the root or directly under it, a missing modules key or corrupt data at the
  // root means that the input is something else altogether. Deeper faults are reported as Invalid
  // with their place: a mismatch at "modules" has a path of one entry and counts as no netlist,
  // one at "modules.top" has two and is Invalid.
  const bool notANetlist =
      (failure.kind == DecodeKind::typeMismatch && failure.path.size() < 2) ||
      (failure.kind == DecodeKind::keyNotFound && failure.path.empty() && failure.missingKey == "modules") ||
      (failure.kind == DecodeKind::dataCorrupted && failure.path.empty());
  if (notANetlist) return {Error::NotANetlist{}};
  return {Error::Invalid{describe(failure)}};
}

std::expected<std::vector<RTLGraph>, NetlistParser::Error> NetlistParser::parse(std::string_view data) {
  RTLGraphBuilder builder;
  // The reader fills the builder as it goes, so after an error its contents are dropped with it.
  if (auto read = YosysNetlistReader::read(data, builder); !read) return std::unexpected(failure(read.error()));
  return builder.graphs();
}

NetlistParser::Result NetlistParser::read(const std::filesystem::path& file, std::stop_token stop) {
  RTLGraphBuilder builder;
  auto read = YosysNetlistReader::read(file, builder, YosysNetlistReader::defaultChunkBytes, std::move(stop));
  if (!read)
    return std::unexpected(std::visit(
        Overloaded{[](const FileError& error) { return Error{Error::Invalid{error.message()}}; },
                   [](const Cancelled& cancelled) { return Error{cancelled}; },
                   [](const YosysNetlist::DecodeFailure& decode) { return failure(decode); }},
        read.error()));
  return builder.graphs();
}

NetlistParser::Result NetlistParser::load(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                                          std::stop_token stop) {
  auto graphs = read(file, stop);
  if (!graphs) return graphs;
  for (auto& graph : *graphs) {
    // Stopping is checked between graphs, so a layout already under way finishes first. Graphs
    // laid out by then are discarded.
    if (stop.stop_requested()) return std::unexpected(Error{Cancelled{}});
    graph = engine.layout(std::move(graph));
  }
  return graphs;
}

NetlistParser::Drawings NetlistParser::loadDrawings(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                                                    std::stop_token stop) {
  auto graphs = load(file, engine, stop);
  if (!graphs) return std::unexpected(graphs.error());
  return RTLDrawing::of(std::move(*graphs));
}

std::vector<RTLGraph> NetlistParser::graphs(const YosysNetlist& netlist) {
  RTLGraphBuilder builder;
  builder.add(netlist);
  return builder.graphs();
}

std::unordered_map<std::int64_t, std::string> NetlistParser::netNamesByBit(
    const std::map<std::string, YosysNet>& netnames) {
  return RTLGraphBuilder::netNamesByBit(netnames);
}

}  // namespace quarnel
