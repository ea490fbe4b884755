#include "rtl/NetlistParser.hpp"

#include "rtl/RTLGraphBuilder.hpp"
#include "rtl/YosysNetlistReader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace quarnel {

using DecodeKind = YosysNetlist::DecodeFailure::Kind;

std::string NetlistParser::describe(const YosysNetlist::DecodeFailure& failure) {
  std::string path;
  for (const auto& entry : failure.path) path += (path.empty() ? "" : ".") + entry;
  if (path.empty()) return failure.detail;
  return path + ": " + failure.detail;
}

NetlistParser::Error NetlistParser::failure(const YosysNetlist::DecodeFailure& failure) {
  const bool notANetlist =
      (failure.kind == DecodeKind::typeMismatch && failure.path.size() < 2) ||
      (failure.kind == DecodeKind::keyNotFound && failure.path.empty() && failure.missingKey == "modules") ||
      (failure.kind == DecodeKind::dataCorrupted && failure.path.empty());
  if (notANetlist) return {Error::NotANetlist{}};
  return {Error::Invalid{describe(failure)}};
}

std::expected<std::vector<RTLGraph>, NetlistParser::Error> NetlistParser::parse(std::string_view data) {
  RTLGraphBuilder builder;
  if (auto read = YosysNetlistReader::read(data, builder); !read) return std::unexpected(failure(read.error()));
  return builder.graphs();
}

NetlistParser::Result NetlistParser::read(const std::filesystem::path& file) {
  RTLGraphBuilder builder;
  auto read = YosysNetlistReader::read(file, builder);
  if (!read) {
    if (auto* error = std::get_if<FileError>(&read.error())) return std::unexpected(Error{Error::Invalid{error->message()}});
    return std::unexpected(failure(std::get<YosysNetlist::DecodeFailure>(read.error())));
  }
  return builder.graphs();
}

NetlistParser::Result NetlistParser::load(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                                          std::stop_token stop) {
  auto graphs = read(file);
  if (!graphs) return graphs;
  for (auto& graph : *graphs) {
    if (stop.stop_requested()) break;
    graph = engine.layout(std::move(graph));
  }
  return graphs;
}

std::jthread NetlistParser::loadAsync(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                                      Executor& executor, std::function<void(Drawings)> completion) {
  return std::jthread([&executor, file, engine, completion = std::move(completion)](std::stop_token stop) mutable {
    auto graphs = load(file, engine, stop);
    if (stop.stop_requested()) return;
    Drawings result = graphs ? Drawings(RTLDrawing::of(std::move(*graphs))) : std::unexpected(graphs.error());
    if (stop.stop_requested()) return;
    executor.post([completion = std::move(completion), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
  });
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
