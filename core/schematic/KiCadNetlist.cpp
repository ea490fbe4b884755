/*
 * Turns the bytes of an XML netlist into a KiCadNetlist, answers lookups on it and converts it to
 * and from JSON. parse() drives expat, whose callbacks feed a NetlistReader: start() opens a part,
 * unit, library part or net from its attributes, characters() gathers text, and end() files that
 * text and moves the finished item into the netlist. What an element means is decided by its name
 * and its parent's, so the reader tracks the open elements. The lookups scan the vectors in file
 * order and return pointers into them, valid while the netlist lives unchanged.
 */
#include "schematic/KiCadNetlist.hpp"

#include "support/TextLines.hpp"

#include <expat.h>

#include <array>
#include <charconv>
#include <memory>
#include <unordered_set>

namespace quarnel {

namespace {

using Kind = KiCadNetlist::PinType::Kind;

// Read both ways, by kind() and by of(). Kind::other has no row, as it stands for the texts not
// listed here.
constexpr std::array<std::pair<Kind, std::string_view>, 12> pinTypeTexts{{
    {Kind::input, "input"}, {Kind::output, "output"}, {Kind::bidirectional, "bidirectional"},
    {Kind::triState, "tri_state"}, {Kind::passive, "passive"}, {Kind::free, "free"},
    {Kind::unspecified, "unspecified"}, {Kind::powerIn, "power_in"}, {Kind::powerOut, "power_out"},
    {Kind::openCollector, "open_collector"}, {Kind::openEmitter, "open_emitter"}, {Kind::noConnect, "no_connect"},
}};

// The whole text must be a decimal number that fits: "12" gives 12, while "", "12a" and a number
// too large for 64 bits give 0, the default code of a net.
std::int64_t netCode(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

// Receives the parser's events; keeps only the elements a netlist needs and
// the names of the open elements.
class NetlistReader {
 public:
  explicit NetlistReader(XML_Parser parser) : parser_(parser) {}

  KiCadNetlist netlist;
  // Set, like the flag below, when the reader itself stops the parser: expat then reports a mere
  // abort, and parse() needs the real reason.
  std::optional<std::string> unexpectedRoot;
  bool declaresDocumentType = false;

  void start(std::string_view name, const XML_Char** attributes) {
    if (path_.empty() && name != "export") {
      unexpectedRoot = std::string(name);
      XML_StopParser(parser_, XML_FALSE);
      return;
    }
    // A copy: the emplace below may move the names held in the path.
    const std::string parent = path_.empty() ? std::string{} : path_.back();
    const bool top = path_.empty();
    path_.emplace_back(name);
    // Text counts from the latest tag on, so the line breaks and indents between child elements
    // don't pile up in their parent's text.
    text_.clear();
    // expat passes name, value, name, value and then a null pointer. The views point into the
    // parser's memory, good for this callback alone, so what is kept is copied into strings.
    const auto attribute = [&](std::string_view key) -> std::optional<std::string_view> {
      for (auto** a = attributes; *a; a += 2)
        if (key == *a) return std::string_view(a[1]);
      return std::nullopt;
    };
    // Makes a missing attribute and an empty one alike; branches that must tell them apart call
    // attribute() instead.
    const auto attr = [&](std::string_view key) { return std::string(attribute(key).value_or("")); };
    if (top) {
      netlist.formatVersion = attr("version");
    } else if (parent == "components" && name == "comp") {
      component_.emplace();
      component_->reference = attr("ref");
    } else if (parent == "comp" && name == "libsource") {
      if (component_) component_->library = attr("lib"), component_->part = attr("part");
    } else if (parent == "comp" && name == "sheetpath") {
      // A missing "names" gives the root sheet "/", but an empty one stays empty.
      if (component_) component_->sheetPath = std::string(attribute("names").value_or("/"));
    } else if (parent == "units" && name == "unit") {
      unit_.emplace();
      unit_->name = attr("name");
    } else if (parent == "pins" && name == "pin") {
      // Units and library parts both hold "pin" inside "pins", so the item now open tells which is
      // meant. A unit's pin is just a number; its type is found through the library part.
      if (unit_) {
        unit_->pins.push_back(attr("num"));
      } else if (libraryPart_) {
        KiCadNetlist::Pin pin;
        pin.number = attr("num");
        if (const auto pinName = attribute("name"); pinName && !pinName->empty() && *pinName != "~")
          pin.name = std::string(*pinName);
        // Without the attribute the type keeps its default text "unspecified"; an empty attribute
        // replaces that with "", whose kind is other.
        if (const auto type = attribute("type")) pin.type.text = std::string(*type);
        libraryPart_->pins.push_back(std::move(pin));
      }
    } else if (parent == "libparts" && name == "libpart") {
      libraryPart_.emplace();
      libraryPart_->library = attr("lib");
      libraryPart_->part = attr("part");
    } else if (parent == "nets" && name == "net") {
      net_.emplace();
      net_->code = netCode(attr("code"));
      net_->name = attr("name");
    } else if (parent == "net" && name == "node") {
      // Just the element and its parent are compared, so a "node" in a "net" outside "nets" also
      // gets here, with no net open to take it.
      if (net_) {
        KiCadNetlist::Node node;
        node.reference = attr("ref");
        node.pin = attr("pin");
        if (const auto type = attribute("pintype")) node.type.text = std::string(*type);
        net_->nodes.push_back(std::move(node));
      }
    }
  }

  // expat may deliver one run of text in several pieces, hence the append. Text inside CDATA
  // sections is dropped.
  void characters(std::string_view data) {
    if (!inCData_) text_.append(data);
  }
  void setInCData(bool inside) { inCData_ = inside; }
  // Runs as the declaration begins, before its contents are parsed, so no entity gets defined.
  void refuseDocumentType() {
    declaresDocumentType = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  void end() {
    // A refused root was never pushed, yet expat may still report its end after the stop when it
    // is an empty element.
    if (path_.empty()) return;
    const std::string name = std::move(path_.back());
    path_.pop_back();
    // After the pop the back of the path is the parent, which gives finish() the same pair of
    // names start() compared. The root has no parent and nothing to file.
    if (!path_.empty()) finish(path_.back(), name, trimmedOfSpace(text_));
    text_.clear();
  }

 private:
  // Files an element's text, or moves a completed item into its owner. Children end before their
  // parents, so a unit is in its component before the component moves into the netlist.
  void finish(std::string_view parent, std::string_view name, std::string value) {
    if (parent == "design" && name == "source") {
      netlist.source = std::move(value);
    } else if (parent == "design" && name == "tool") {
      netlist.tool = std::move(value);
    } else if (parent == "comp" && name == "value") {
      if (component_) component_->value = std::move(value);
    } else if (parent == "comp" && name == "description") {
      if (component_) component_->description = std::move(value);
    } else if (parent == "libpart" && name == "description") {
      if (libraryPart_) libraryPart_->description = std::move(value);
    } else if (parent == "units" && name == "unit") {
      if (unit_ && component_) component_->units.push_back(std::move(*unit_));
      // Needed for more than tidiness: while a unit is open, start() gives it the pins that should
      // go to a library part.
      unit_.reset();
    } else if (parent == "components" && name == "comp") {
      if (component_) netlist.components.push_back(std::move(*component_));
      component_.reset();
    } else if (parent == "libparts" && name == "libpart") {
      if (libraryPart_) netlist.libraryParts.push_back(std::move(*libraryPart_));
      libraryPart_.reset();
    } else if (parent == "nets" && name == "net") {
      if (net_) netlist.nets.push_back(std::move(*net_));
      net_.reset();
    }
  }

  XML_Parser parser_;
  // Names of the open elements, outermost first.
  std::vector<std::string> path_;
  std::string text_;
  bool inCData_ = false;
  // The items being built, set from their start tag to their end tag. An empty one makes the
  // handlers pass over details that have no owner.
  std::optional<KiCadNetlist::Component> component_;
  std::optional<KiCadNetlist::Unit> unit_;
  std::optional<KiCadNetlist::LibraryPart> libraryPart_;
  std::optional<KiCadNetlist::Net> net_;
};

// Undoes the void pointer that parse() registers as expat's user data.
NetlistReader& readerOf(void* data) { return *static_cast<NetlistReader*>(data); }

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

// Compares the exact text: "input" gives input, while "Input" or "input+no_connect" matches no row
// and gives other.
KiCadNetlist::PinType::Kind KiCadNetlist::PinType::kind() const {
  for (const auto& [kind, name] : pinTypeTexts)
    if (name == text) return kind;
  return Kind::other;
}

// Kind::other gives an empty text, which kind() turns back into other.
KiCadNetlist::PinType KiCadNetlist::PinType::of(Kind kind) {
  for (const auto& [k, name] : pinTypeTexts)
    if (k == kind) return PinType{std::string(name)};
  return PinType{""};
}

// The visitor has one overload for each alternative of the variant, so a new kind of error won't
// compile until it has a sentence.
std::string KiCadNetlist::ParseError::message() const {
  struct Wording {
    std::string operator()(const InvalidXML& e) const {
      return "The netlist isn't well-formed XML (line " + std::to_string(e.line) + ": " + e.message + ").";
    }
    std::string operator()(const NotANetlist& e) const {
      return "The file isn't a KiCad XML netlist: its first element is \"" + e.root + "\", not \"export\".";
    }
    std::string operator()(const DocumentTypeDeclared&) const {
      return "The netlist declares a document type, which KiCad never writes, so it isn't read.";
    }
    std::string operator()(const TooLarge&) const {
      // The size is spelled out here and must follow largestNetlist.
      return "The netlist is larger than the 64 MiB a netlist may have, so it isn't read.";
    }
  };
  return std::visit(Wording{}, value);
}

std::expected<KiCadNetlist, KiCadNetlist::ParseError> KiCadNetlist::parse(std::string_view data) {
  // Comes first because XML_Parse takes an int length: the limit, 67,108,864 bytes, fits one. Data
  // of exactly that size is still read.
  if (data.size() > largestNetlist) return std::unexpected(ParseError{ParseError::TooLarge{data.size()}});
  // An encoding named here overrides the one the document declares.
  const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
  if (!parser) return std::unexpected(ParseError{ParseError::InvalidXML{0, "unreadable"}});
  NetlistReader reader(parser.get());
  // The parser keeps this address, so the reader must stay in place until parsing ends.
  XML_SetUserData(parser.get(), &reader);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // expat takes plain C function pointers, so the lambdas capture nothing and reach the reader
  // through the user data.
  XML_SetElementHandler(
      parser.get(), [](void* d, const XML_Char* name, const XML_Char** attributes) { readerOf(d).start(name, attributes); },
      [](void* d, const XML_Char*) { readerOf(d).end(); });
  XML_SetCharacterDataHandler(parser.get(), [](void* d, const XML_Char* s, int length) {
    readerOf(d).characters(std::string_view(s, std::size_t(length)));
  });
  XML_SetCdataSectionHandler(
      parser.get(), [](void* d) { readerOf(d).setInCData(true); }, [](void* d) { readerOf(d).setInCData(false); });
  XML_SetStartDoctypeDeclHandler(parser.get(), [](void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    readerOf(d).refuseDocumentType();
  });
  // An empty view may hold a null pointer. expat gets a real one and reports that there is no
  // element, which becomes InvalidXML.
  const char* bytes = data.empty() ? "" : data.data();
  const auto status = XML_Parse(parser.get(), bytes, int(data.size()), XML_TRUE);
  // The reader's own reasons go before the status: a stop makes XML_Parse fail too, and would
  // otherwise be reported as malformed XML.
  if (reader.declaresDocumentType) return std::unexpected(ParseError{ParseError::DocumentTypeDeclared{}});
  if (reader.unexpectedRoot) return std::unexpected(ParseError{ParseError::NotANetlist{*reader.unexpectedRoot}});
  if (status != XML_STATUS_OK) {
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser.get()));
    return std::unexpected(ParseError{ParseError::InvalidXML{std::int64_t(XML_GetCurrentLineNumber(parser.get())),
                                                             text && *text ? text : "unreadable"}});
  }
  return std::move(reader.netlist);
}

// Where several parts share a reference the first in the file wins; null when none has it.
const KiCadNetlist::Component* KiCadNetlist::component(std::string_view reference) const {
  for (const auto& c : components)
    if (c.reference == reference) return &c;
  return nullptr;
}

// Library and part name must both match, since two libraries may use one name.
const KiCadNetlist::LibraryPart* KiCadNetlist::libraryPart(const Component& c) const {
  for (const auto& p : libraryParts)
    if (p.library == c.library && p.part == c.part) return &p;
  return nullptr;
}

// Goes from reference to component to library part to pin; null as soon as one step finds nothing.
const KiCadNetlist::Pin* KiCadNetlist::libraryPin(std::string_view reference, std::string_view pin) const {
  const auto* c = component(reference);
  const auto* part = c ? libraryPart(*c) : nullptr;
  if (!part) return nullptr;
  for (const auto& p : part->pins)
    if (p.number == pin) return &p;
  return nullptr;
}

// Scans the nodes of the nets in turn, so a pin listed in two nets gives the earlier one.
const KiCadNetlist::Net* KiCadNetlist::netOf(std::string_view reference, std::string_view pin) const {
  for (const auto& net : nets)
    for (const auto& node : net.nodes)
      if (node.reference == reference && node.pin == pin) return &net;
  return nullptr;
}

// Stops at the first repeat: R1, C1, C1, R1 gives C1. Two parts without a reference share "",
// which is returned as a value, not as none.
std::optional<std::string> KiCadNetlist::sharedReference() const {
  std::unordered_set<std::string_view> seen;
  for (const auto& c : components)
    if (!seen.insert(c.reference).second) return c.reference;
  return std::nullopt;
}

// The keys here and in the writers below are the stored format: a key renamed in a reader must be
// renamed in its writer too.
void readJson(JsonIn& in, KiCadNetlist& n) {
  in.required("formatVersion", n.formatVersion);
  in.required("source", n.source);
  in.required("tool", n.tool);
  in.required("components", n.components);
  in.required("libraryParts", n.libraryParts);
  in.required("nets", n.nets);
}
void writeJson(JsonOut& out, const KiCadNetlist& n) {
  out.put("formatVersion", n.formatVersion);
  out.put("source", n.source);
  out.put("tool", n.tool);
  out.put("components", n.components);
  out.put("libraryParts", n.libraryParts);
  out.put("nets", n.nets);
}
void readJson(JsonIn& in, KiCadNetlist::Component& c) {
  in.required("reference", c.reference);
  in.required("value", c.value);
  in.required("library", c.library);
  in.required("part", c.part);
  in.required("description", c.description);
  in.required("sheetPath", c.sheetPath);
  in.required("units", c.units);
}
void writeJson(JsonOut& out, const KiCadNetlist::Component& c) {
  out.put("reference", c.reference);
  out.put("value", c.value);
  out.put("library", c.library);
  out.put("part", c.part);
  out.put("description", c.description);
  out.put("sheetPath", c.sheetPath);
  out.put("units", c.units);
}
void readJson(JsonIn& in, KiCadNetlist::Unit& u) {
  in.required("name", u.name);
  in.required("pins", u.pins);
}
void writeJson(JsonOut& out, const KiCadNetlist::Unit& u) {
  out.put("name", u.name);
  out.put("pins", u.pins);
}
void readJson(JsonIn& in, KiCadNetlist::LibraryPart& p) {
  in.required("library", p.library);
  in.required("part", p.part);
  in.required("description", p.description);
  in.required("pins", p.pins);
}
void writeJson(JsonOut& out, const KiCadNetlist::LibraryPart& p) {
  out.put("library", p.library);
  out.put("part", p.part);
  out.put("description", p.description);
  out.put("pins", p.pins);
}
void readJson(JsonIn& in, KiCadNetlist::Pin& p) {
  in.required("number", p.number);
  // The one optional key of the netlist's readers, as a pin may have no name.
  in.optional("name", p.name);
  // Stored as the bare text, so a type with no Kind of its own survives the round trip.
  in.required("type", p.type.text);
}
void writeJson(JsonOut& out, const KiCadNetlist::Pin& p) {
  out.put("number", p.number);
  out.put("name", p.name);
  out.put("type", p.type.text);
}
void readJson(JsonIn& in, KiCadNetlist::Net& n) {
  in.required("code", n.code);
  in.required("name", n.name);
  in.required("nodes", n.nodes);
}
void writeJson(JsonOut& out, const KiCadNetlist::Net& n) {
  out.put("code", n.code);
  out.put("name", n.name);
  out.put("nodes", n.nodes);
}
void readJson(JsonIn& in, KiCadNetlist::Node& n) {
  in.required("reference", n.reference);
  in.required("pin", n.pin);
  in.required("type", n.type.text);
}
void writeJson(JsonOut& out, const KiCadNetlist::Node& n) {
  out.put("reference", n.reference);
  out.put("pin", n.pin);
  out.put("type", n.type.text);
}

}  // namespace quarnel
