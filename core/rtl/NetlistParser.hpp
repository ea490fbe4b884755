#pragma once
// Turns a yosys JSON netlist into one RTL graph per module.

#include "rtl/RTLDrawing.hpp"
#include "rtl/RTLGraph.hpp"
#include "rtl/RTLLayoutEngine.hpp"
#include "rtl/YosysNetlist.hpp"
#include "support/Failure.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quarnel {

class NetlistParser {
 public:
  struct Error {
    struct Invalid {
      std::string text;
      std::string message() const { return "The netlist can't be read: " + text; }
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct NotANetlist {
      std::string message() const { return "The data is not a yosys netlist."; }
      friend bool operator==(const NotANetlist&, const NotANetlist&) = default;
    };
    std::variant<Invalid, NotANetlist, Cancelled> reason;
    std::string message() const { return messageOf(reason); }
    friend bool operator==(const Error&, const Error&) = default;
  };

  /// Pins that drive when a cell does not give its pin directions.
  static constexpr std::array<std::string_view, 5> outputPinNames{"Y", "Q", "O", "CO", "OUT"};

  /// One graph per design module, the top module first, then by name.
  /// Library primitives that synthesis leaves in the netlist as black
  /// boxes get no graph; cells of their type are drawn as primitives.
  static std::expected<std::vector<RTLGraph>, Error> parse(std::string_view data);
  /// The same graphs from a netlist decoded whole.
  static std::vector<RTLGraph> graphs(const YosysNetlist& netlist);
  /// The most readable name of every bit: visible before hidden, then
  /// shorter, then first in text order.
  static std::unordered_map<std::int64_t, std::string> netNamesByBit(
      const std::map<std::string, YosysNet>& netnames);

  using Result = std::expected<std::vector<RTLGraph>, Error>;

  /// `parse` of a file, read through a buffer rather than whole; `stop`
  /// ends it with `Cancelled`.
  static Result read(const std::filesystem::path& file, std::stop_token stop = {});

  /// Reads a netlist file and lays out every graph with `engine`; `stop`
  /// ends it with `Cancelled`, never with part of the graphs.
  static Result load(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                     std::stop_token stop = {});
  using Drawings = std::expected<std::vector<std::shared_ptr<const RTLDrawing>>, Error>;

  /// `load`, and every graph indexed for drawing too.
  static Drawings loadDrawings(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                               std::stop_token stop = {});

  static Error failure(const YosysNetlist::DecodeFailure& failure);
  /// "path.to.value: detail", or the detail alone at the root.
  static std::string describe(const YosysNetlist::DecodeFailure& failure);
};

}  // namespace quarnel
