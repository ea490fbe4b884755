#pragma once
// A KiCad XML netlist as kicad-cli writes it: the placed components with
// their symbols and units, the library parts with typed pins, and the nets
// with the pins they join. Read once; nothing changes it afterwards.

#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct KiCadNetlist {
  /// A pin's electrical type. Kept as KiCad's text, so a type this reader
  /// doesn't know comes back as written.
  struct PinType {
    enum class Kind {
      other, input, output, bidirectional, triState, passive, free, unspecified,
      powerIn, powerOut, openCollector, openEmitter, noConnect
    };
    std::string text = "unspecified";
    Kind kind() const;
    static PinType of(Kind kind);
    friend bool operator==(const PinType&, const PinType&) = default;
  };

  struct Unit {
    std::string name;
    std::vector<std::string> pins;  ///< the pin numbers this unit owns
    friend bool operator==(const Unit&, const Unit&) = default;
  };
  struct Component {
    std::string reference;
    std::string value;
    std::string library;
    std::string part;  ///< the library symbol's name
    std::string description;
    std::string sheetPath = "/";
    std::vector<Unit> units;
    friend bool operator==(const Component&, const Component&) = default;
  };
  struct Pin {
    std::string number;
    std::optional<std::string> name;  ///< absent for "", "~" or no name
    PinType type;
    friend bool operator==(const Pin&, const Pin&) = default;
  };
  struct LibraryPart {
    std::string library;
    std::string part;
    std::string description;
    std::vector<Pin> pins;
    friend bool operator==(const LibraryPart&, const LibraryPart&) = default;
  };
  struct Node {
    std::string reference;
    std::string pin;  ///< the pin number
    PinType type;
    friend bool operator==(const Node&, const Node&) = default;
  };
  struct Net {
    std::int64_t code = 0;
    std::string name;
    std::vector<Node> nodes;
    friend bool operator==(const Net&, const Net&) = default;
  };

  /// Why data isn't taken as a netlist.
  struct ParseError {
    struct InvalidXML {
      std::int64_t line = 0;
      std::string message;
      friend bool operator==(const InvalidXML&, const InvalidXML&) = default;
    };
    struct NotANetlist {
      std::string root;
      friend bool operator==(const NotANetlist&, const NotANetlist&) = default;
    };
    /// KiCad writes no document type; one here could expand entities
    /// without bound, so it is refused.
    struct DocumentTypeDeclared {
      friend bool operator==(const DocumentTypeDeclared&, const DocumentTypeDeclared&) = default;
    };
    struct TooLarge {
      std::uint64_t bytes = 0;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    std::variant<InvalidXML, NotANetlist, DocumentTypeDeclared, TooLarge> value;
    /// One sentence for the user and the agent.
    std::string message() const;
    friend bool operator==(const ParseError&, const ParseError&) = default;
  };

  /// No schematic netlist comes near this; larger data is refused unread.
  static constexpr std::uint64_t largestNetlist = 64ull << 20;

  std::string formatVersion;
  std::string source;
  std::string tool;
  std::vector<Component> components;
  std::vector<LibraryPart> libraryParts;
  std::vector<Net> nets;

  static std::expected<KiCadNetlist, ParseError> parse(std::string_view data);

  const Component* component(std::string_view reference) const;
  const LibraryPart* libraryPart(const Component& component) const;
  const Pin* libraryPin(std::string_view reference, std::string_view pin) const;
  const Net* netOf(std::string_view reference, std::string_view pin) const;
  /// The first reference that two parts share (a schematic not annotated
  /// again after a copy); none when every part has its own.
  std::optional<std::string> sharedReference() const;

  friend bool operator==(const KiCadNetlist&, const KiCadNetlist&) = default;
};

void readJson(JsonIn& in, KiCadNetlist& netlist);
void writeJson(JsonOut& out, const KiCadNetlist& netlist);
void readJson(JsonIn& in, KiCadNetlist::Component& component);
void writeJson(JsonOut& out, const KiCadNetlist::Component& component);
void readJson(JsonIn& in, KiCadNetlist::Unit& unit);
void writeJson(JsonOut& out, const KiCadNetlist::Unit& unit);
void readJson(JsonIn& in, KiCadNetlist::LibraryPart& part);
void writeJson(JsonOut& out, const KiCadNetlist::LibraryPart& part);
void readJson(JsonIn& in, KiCadNetlist::Pin& pin);
void writeJson(JsonOut& out, const KiCadNetlist::Pin& pin);
void readJson(JsonIn& in, KiCadNetlist::Net& net);
void writeJson(JsonOut& out, const KiCadNetlist::Net& net);
void readJson(JsonIn& in, KiCadNetlist::Node& node);
void writeJson(JsonOut& out, const KiCadNetlist::Node& node);

}  // namespace quarnel
