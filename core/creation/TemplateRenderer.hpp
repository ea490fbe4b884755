#pragma once
// Fills a project template in for one board: which board signals serve
// each template use (and so which templates fit a board), the values of
// the placeholders ("{{NAME}}") from the board, the project name and the
// template's clocks, every text file with its placeholders replaced, and
// the board's constraints file for exactly the ports the template uses.
// Pure functions; the package pins and clock sites that high-rate HDMI
// needs are the shared, once-read tables.

#include "boards/BoardDefinition.hpp"
#include "devices/ConstraintFormat.hpp"
#include "creation/LoadedTemplate.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct TemplateRenderer {
  enum class EthernetInterface { rmii, mii, rgmii };
  using Values = std::map<std::string, std::string>;
  /// A template clock's name to its achieved output frequencies in MHz.
  using AchievedClocks = std::map<std::string, std::vector<double>>;

  /// Values, not sentences: project creation words them.
  struct Failure {
    /// The board lacks uses the template can't do without, in manifest order.
    struct Unavailable {
      std::vector<TemplateUse> missing;
      friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct UnknownPlaceholder {
      std::string file;
      std::string name;
      friend bool operator==(const UnknownPlaceholder&, const UnknownPlaceholder&) = default;
    };
    /// A board or template clock frequency that is no finite number of
    /// hertz a file could hold.
    struct InvalidFrequency {
      std::string clock;
      friend bool operator==(const InvalidFrequency&, const InvalidFrequency&) = default;
    };
    std::variant<Unavailable, UnknownPlaceholder, InvalidFrequency> value;
    /// `unavailable(missing: [uart, leds])`, `unknownPlaceholder(file: "…", name: "…")`.
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Result {
    std::map<std::string, std::string> files;
    std::string constraintsPath;
    std::vector<std::string> ports;  ///< may hold a name twice when two uses share it
    friend bool operator==(const Result&, const Result&) = default;
  };

  static std::expected<Result, Failure> render(const LoadedTemplate& loaded, const BoardDefinition& board,
                                               ConstraintFormat format, const std::string& projectName,
                                               const AchievedClocks& achieved);

  /// The use's top-level ports on the board; empty when it can't serve it.
  static std::vector<std::string> topPorts(TemplateUse use, const BoardDefinition& board);
  /// The manifest's required uses, in order, that the board can't serve.
  static std::vector<TemplateUse> missingUses(const ProjectTemplate& manifest, const BoardDefinition& board);
  static std::optional<EthernetInterface> ethernetInterface(const BoardDefinition& board);

  static Values boardValues(const BoardDefinition& board, const std::string& projectName);
  static Values clockValues(const ProjectTemplate& manifest, const AchievedClocks& achieved);
  static Values ethernetValues(EthernetInterface interface);
  /// Keeps or drops the sections of `text`, then replaces every placeholder;
  /// inserted values are not scanned again. A section "{{#NAME}}…{{/NAME}}"
  /// stays when the value is neither "" nor "0", "{{^NAME}}…{{/NAME}}" when
  /// it is; a tag alone on its line takes the line with it, so the result
  /// reads as written by hand. An unclosed section fails as the placeholder
  /// "/NAME".
  static std::expected<std::string, Failure> substitute(std::string_view text, const Values& values,
                                                        const std::string& file);

  /// "<bus>[0]", "<bus>[1]", … up to the first index the board lacks.
  static std::vector<std::string> busPorts(std::string_view bus, const BoardDefinition& board);
  struct PmodBus {
    std::string name;
    std::string group;
    friend bool operator==(const PmodBus&, const PmodBus&) = default;
  };
  /// The first "pmod" group of exactly eight signals <bus>[0] to <bus>[7].
  static std::optional<PmodBus> pmodBus(const BoardDefinition& board);
  static std::vector<std::string> sfpPorts(const BoardDefinition& board);

  /// The text on one line: pieces between line breaks of any kind, the
  /// empty ones dropped, joined with one blank.
  static std::string foldedToOneLine(std::string_view text);
  /// A frequency in MHz as whole hertz, halves away from zero; none when it
  /// is not finite or too large for a file to hold.
  static std::optional<std::int64_t> hertz(double mhz);
  /// The board id after its first ".", or the whole id when nothing follows one.
  static std::string fileStem(const std::string& boardID);
};

}  // namespace quarnel
