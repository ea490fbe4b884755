#pragma once
// A FIFO as a Verilog module: two pointers over an inferred memory, with
// one clock or with Gray-coded pointers crossing between two; on GateMate
// the chip's FIFO block under SYNTHESIS. Also the module's instance text
// and its file and entry in the project.

#include "generators/FifoRequest.hpp"
#include "project/ProjectFile.hpp"

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct FifoGenerator {
  struct Port {
    enum class Kind { clock, reset, control, flag, data };
    std::string name;
    Kind kind = Kind::control;
    friend bool operator==(const Port&, const Port&) = default;
  };

  struct AddFailure {
    struct InvalidName {
      std::string name;
      std::string message() const;
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct Issue {
      FifoRequest::Issue issue;  ///< the first issue of the request
      std::string message() const { return issue.message(); }
      friend bool operator==(const Issue&, const Issue&) = default;
    };
    struct Write {
      std::string description;
      std::string message() const { return "The FIFO couldn't be written: " + description; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    std::variant<InvalidName, Issue, Write> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const AddFailure&, const AddFailure&) = default;
  };

  /// A frequency a FIFO was placed and routed at on a part, in its
  /// documented use (rd_en = ~empty & ~busy).
  struct MeasuredSpeed {
    std::string family;  ///< device database id
    std::string device;
    bool separateClocks = false;
    std::int64_t width = 0;
    std::int64_t depth = 0;
    double mhz = 0;  ///< the slowest of its clocks
    friend bool operator==(const MeasuredSpeed&, const MeasuredSpeed&) = default;
  };
  /// What the FIFO sheet states: one clock, then two, on each part the
  /// figures were measured on. Only iCE40 is: nextpnr-ice40 is the one
  /// placer Debian has.
  static const std::vector<MeasuredSpeed>& measuredSpeeds();

  /// How many of its own clocks late a side of a two-clock FIFO sees the
  /// other's pointer: two flip-flops across, one to binary, one to the count
  /// and one to the flags.
  static constexpr std::string_view crossingLatency = "five";

  /// The file of a FIFO, relative to the project folder.
  static constexpr std::string_view folder = "fifos";

  static std::vector<Port> ports(const FifoRequest& request);
  /// Header comment, an empty line and the module.
  static std::string fileText(const FifoRequest& request, std::string_view family);
  /// From "module " to "endmodule" and its line feed.
  static std::string moduleText(const FifoRequest& request, std::string_view family);
  static std::string inferredText(const FifoRequest& request);
  static std::string gateMateText(const FifoRequest& request, std::int64_t modeWidth);
  /// Wires for the ports and an instance; every clock port takes `clock`.
  static std::string instanceText(const FifoRequest& request, std::string_view clock, std::string_view reset);

  /// Writes "src/fifos/<name>.v" and stores the request; `modules` are the
  /// module names the design declares, which a new FIFO may not take.
  static std::expected<ProjectFile, AddFailure> add(const FifoRequest& request, const ProjectFile& project,
                                                    const std::set<std::string>& modules);
  /// Deletes the file and every entry of the name; a name the project
  /// doesn't hold changes nothing.
  static std::expected<ProjectFile, AddFailure> remove(std::string_view name, const ProjectFile& project);
};

}  // namespace quarnel
