#pragma once
// What a KiCad schematic connects, as an agent reads it: the parts with the
// model each became, the nets with their pins and Verilog names, the
// module's ports and the import's notes, and whether the generated file is
// still what an import would write; or one part or one net in full.

#include "schematic/KiCadNetlist.hpp"
#include "schematic/SchematicLink.hpp"
#include "schematic/SchematicPartModel.hpp"
#include "schematic/SchematicToVerilog.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel::AgentSummary {

struct SchematicImported {
  std::string file;
  std::optional<std::string> lastImport;
  bool upToDate = false;
  friend bool operator==(const SchematicImported&, const SchematicImported&) = default;
};

struct SchematicPart {
  std::string reference;
  std::string value;
  std::optional<std::string> model;
  std::string status;  ///< modelled, noModel, notLogic
  std::optional<std::string> sheet;
  friend bool operator==(const SchematicPart&, const SchematicPart&) = default;
};

struct SchematicNet {
  std::string name;
  std::optional<std::string> verilog;
  std::vector<std::string> pins;  ///< "U4.3 Y output"
  std::optional<std::int64_t> morePins;
  friend bool operator==(const SchematicNet&, const SchematicNet&) = default;
};

struct SchematicPartDetail {
  std::string reference;
  std::string value;
  std::optional<std::string> model;
  std::string status;
  std::optional<std::string> sheet;
  std::string symbol;             ///< library:part
  std::vector<std::string> pins;  ///< "3 Y output → /Q (Q)"
  friend bool operator==(const SchematicPartDetail&, const SchematicPartDetail&) = default;
};

struct SchematicNetlist {
  std::string schematic;
  std::string module;
  std::optional<std::string> kicad;
  std::optional<SchematicImported> imported;
  std::optional<std::vector<std::string>> ports;
  std::optional<std::vector<SchematicPart>> parts;
  std::optional<std::vector<SchematicNet>> nets;
  std::optional<std::int64_t> moreNets;
  std::optional<std::int64_t> unconnectedPins;
  std::optional<std::vector<std::string>> notes;
  std::optional<SchematicPartDetail> part;
  std::optional<SchematicNet> net;
  friend bool operator==(const SchematicNetlist&, const SchematicNetlist&) = default;
};

/// A part or net the schematic doesn't have, with up to five names it does.
struct SchematicQueryError {
  struct UnknownNet {
    std::string name;
    std::vector<std::string> similar;
    friend bool operator==(const UnknownNet&, const UnknownNet&) = default;
  };
  struct UnknownPart {
    std::string name;
    std::vector<std::string> similar;
    friend bool operator==(const UnknownPart&, const UnknownPart&) = default;
  };
  std::variant<UnknownNet, UnknownPart> value;
  std::string message() const;
  friend bool operator==(const SchematicQueryError&, const SchematicQueryError&) = default;
};

inline constexpr std::size_t schematicNetLimit = 120;
inline constexpr std::size_t schematicPinLimit = 16;

/// The answer of schematic_netlist; `current` is the generated file's
/// text when the schematic is linked and the file could be read. A part
/// query wins over a net query.
std::expected<SchematicNetlist, SchematicQueryError> schematicNetlist(
    const KiCadNetlist& netlist, const SchematicToVerilog::Result& result, const SchematicModels& models,
    const std::string& schematic, const std::optional<SchematicLink>& link, const std::optional<std::string>& current,
    const std::optional<std::string>& net, const std::optional<std::string>& part);
/// Up to five candidates holding the query in any case; the first five
/// of all when none does.
std::vector<std::string> similarNames(const std::string& query, const std::vector<std::string>& candidates);

void writeJson(JsonOut& out, const SchematicImported& value);
void writeJson(JsonOut& out, const SchematicPart& value);
void writeJson(JsonOut& out, const SchematicNet& value);
void writeJson(JsonOut& out, const SchematicPartDetail& value);
void writeJson(JsonOut& out, const SchematicNetlist& value);
void readJson(JsonIn& in, SchematicImported& value);
void readJson(JsonIn& in, SchematicPart& value);
void readJson(JsonIn& in, SchematicNet& value);
void readJson(JsonIn& in, SchematicPartDetail& value);
void readJson(JsonIn& in, SchematicNetlist& value);

}  // namespace quarnel::AgentSummary
