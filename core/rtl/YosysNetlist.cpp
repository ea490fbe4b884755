/*
 * Builds the netlist's tables from the records the reader hands over in text order, and answers
 * questions about the result. Each `module` call picks the module that the following table, port,
 * cell and net calls fill, so it has to come before them. Attribute flags are tested through
 * `integerValue`, so the number 1 and a text such as "0001" both count as set.
 */
#include "rtl/YosysNetlist.hpp"

#include "rtl/YosysNetlistReader.hpp"

namespace quarnel {

std::optional<std::int64_t> YosysValue::integerValue() const {
  if (auto* n = std::get_if<Number>(&value)) return n->value;
  const std::string& s = std::get<String>(value).text;
  // The limit counts digits, leading zeros included; past 64, the shift below would drop the top
  // ones unnoticed.
  if (s.empty() || s.size() > 64) return std::nullopt;
  std::uint64_t result = 0;
  for (char c : s) {
    if (c != '0' && c != '1') return std::nullopt;
    // "101" goes 1, 2, 5.
    result = (result << 1) | std::uint64_t(c == '1');
  }
  // Sixty-four digits that start with 1 make at least 2^63, one more than the signed maximum.
  if (s.size() == 64 && s.front() == '1') return std::nullopt;
  return static_cast<std::int64_t>(result);
}

bool YosysModule::isLibraryCell() const {
  for (const char* key : {"blackbox", "whitebox"}) {
    auto it = attributes.find(key);
    if (it != attributes.end() && it->second.integerValue() == 1) return true;
  }
  return false;
}

const YosysModule* YosysNetlist::topModule() const {
  // The map iterates in name order, so of several marked modules the first by name wins.
  for (const auto& [name, module] : modules)
    if (auto it = module.attributes.find("top"); it != module.attributes.end() && it->second.integerValue() == 1)
      return &module;
  return modules.size() == 1 ? &modules.begin()->second : nullptr;
}

namespace {

// Keeps every record, as the tables of the netlist.
class Collected final : public YosysNetlistReader::Records {
 public:
  explicit Collected(bool parameters) : parameters_(parameters) {}
  YosysNetlist netlist;
  bool keepsCellParameters() const override { return parameters_; }

  void creator(std::optional<std::string> text) override { netlist.creator = std::move(text); }
  // A repeated name starts again from an empty module. Map nodes stay put, so the pointer survives
  // later insertions.
  void module(const std::string& name) override { module_ = &(netlist.modules[name] = YosysModule{}); }
  void moduleAttributes(YosysAttributes attributes) override { module_->attributes = std::move(attributes); }
  // Runs before a table's entries, so a repeated key replaces the earlier table instead of merging
  // with it.
  void table(Table table) override {
    switch (table) {
      case Table::modules: netlist.modules.clear(); break;
      case Table::ports: module_->ports.clear(); break;
      case Table::cells: module_->cells.clear(); break;
      case Table::netnames: module_->netnames.clear(); break;
    }
  }
  void port(const std::string& name, YosysPort port) override { module_->ports.insert_or_assign(name, std::move(port)); }
  void cell(const std::string& name, YosysCell cell) override { module_->cells.insert_or_assign(name, std::move(cell)); }
  void net(const std::string& name, YosysNet net) override { module_->netnames.insert_or_assign(name, std::move(net)); }
  void memories(std::set<std::string> names) override { module_->memories = std::move(names); }

 private:
  YosysModule* module_ = nullptr;
  bool parameters_ = false;
};

}  // namespace

std::expected<YosysNetlist, YosysNetlist::DecodeFailure> YosysNetlist::decode(std::string_view text, CellParameters parameters) {
  Collected collected(parameters == CellParameters::kept);
  if (auto read = YosysNetlistReader::read(text, collected); !read) return std::unexpected(read.error());
  // A member is not moved implicitly on return; without the move, all tables would be copied.
  return std::move(collected.netlist);
}

}  // namespace quarnel
