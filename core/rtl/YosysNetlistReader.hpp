#pragma once
// One pass over yosys netlist JSON that hands each port, cell and net to
// a receiver as soon as it is decoded, so that a reader of a large netlist
// keeps only what it wants of each record. From a file, the text is read
// through a buffer of its own size: a netlist is never held whole.

#include "rtl/YosysNetlist.hpp"
#include "support/Failure.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

class YosysNetlistReader {
 public:
  /// Receives the records in the order of the text. A later module, table
  /// or record of a name given before replaces the earlier one: receivers
  /// that keep them must do the same.
  class Records {
   public:
    virtual ~Records() = default;
    virtual void creator(std::optional<std::string> text) = 0;
    /// A module starts; what follows up to the next module belongs to it.
    virtual void module(const std::string& name) = 0;
    virtual void moduleAttributes(YosysAttributes attributes) = 0;
    /// `modules`: the netlist's; the others: the current module's.
    enum class Table { modules, ports, cells, netnames };
    /// A table starts, empty.
    virtual void table(Table table) = 0;
    virtual void port(const std::string& name, YosysPort port) = 0;
    virtual void cell(const std::string& name, YosysCell cell) = 0;
    virtual void net(const std::string& name, YosysNet net) = 0;
    /// The names of the current module's memories.
    virtual void memories(std::set<std::string> names) { (void)names; }
    /// Whether cells come with their attributes; without, the reader
    /// passes over them (they are most of a synthesized cell's text).
    virtual bool keepsCellAttributes() const { return true; }
    /// Whether cells come with their parameters.
    virtual bool keepsCellParameters() const { return false; }
  };

  using Failure = YosysNetlist::DecodeFailure;
  /// Text that is not valid JSON fails with dataCorrupted at the root, even
  /// where a record before the fault already failed to decode.
  static std::expected<void, Failure> read(std::string_view text, Records& records);

  using FileFailure = std::variant<Failure, FileError, Cancelled>;
  static constexpr std::size_t defaultChunkBytes = std::size_t(1) << 20;
  /// `stop` ends the reading at the next chunk with `Cancelled`.
  static std::expected<void, FileFailure> read(const std::filesystem::path& file, Records& records,
                                               std::size_t chunkBytes = defaultChunkBytes, std::stop_token stop = {});
};

}  // namespace quarnel
