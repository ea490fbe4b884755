#include "creation/BoardPortMatch.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

namespace quarnel {

namespace {

// A label that starts with the name printed on the board: "LED1 (PMOD 2)",
// "P1A1", "FLASH_SSB, chip select"; words of prose ("red LED") are none.
std::optional<std::string> silkscreenName(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  const auto end = std::ranges::find_if(*label, [](unsigned char c) { return !std::isalnum(c) && c != '_'; });
  const std::string word(label->begin(), end);
  const std::string_view rest(end, label->end());
  const bool alone = rest.empty() || rest.starts_with(",") || rest.starts_with(" (");
  const bool printed = std::ranges::any_of(word, [](unsigned char c) { return std::isdigit(c) || std::isupper(c); });
  if (word.empty() || !alone || !printed) return std::nullopt;
  return asciiLower(word);
}

// The forms of a name that a common prefix or a colour in the label gives.
void addCommonForms(const BoardSignal& signal, std::vector<std::string>& names) {
  const std::string name = asciiLower(signal.name);
  constexpr std::array<std::pair<std::string_view, std::array<std::string_view, 4>>, 6> flash{{
      {"flash_csb", {"flash_cs", "flash_ss", "flash_ssb", "flash_csn"}},
      {"flash_clk", {"flash_sck", "flash_sclk", "", ""}},
      {"flash_io0", {"flash_mosi", "flash_si", "", ""}},
      {"flash_io1", {"flash_miso", "flash_so", "", ""}},
      {"flash_io2", {"flash_wp", "flash_wpn", "", ""}},
      {"flash_io3", {"flash_hold", "flash_holdn", "", ""}},
  }};
  for (const auto& [own, forms] : flash)
    if (name == own)
      for (const auto form : forms)
        if (!form.empty()) names.emplace_back(form);
  if (name.starts_with("uart_")) {
    const std::string direction = name.substr(5);
    for (const auto& form : {direction, "ser_" + direction, "serial_" + direction, direction + "d", "rs232_" + direction})
      names.push_back(form);
  }
  const std::string label = signal.label ? asciiLower(*signal.label) : std::string();
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> colours{{{"red", "r"}, {"green", "g"}, {"blue", "b"}}};
  for (const auto& [colour, letter] : colours)
    if (label == std::string(colour) + " led")
      for (const auto& form : {"led" + std::string(letter), "led_" + std::string(letter), "led_" + std::string(colour),
                               "led" + std::string(colour), std::string(colour) + "_led"})
        names.push_back(form);
  if (label == "user button")
    for (const auto* form : {"btn", "button", "key"}) names.emplace_back(form);
}

}  // namespace

std::vector<std::string> BoardPortMatch::namesFor(const BoardSignal& signal, std::optional<double> frequencyMHz) {
  std::vector<std::string> names{asciiLower(signal.name)};
  if (auto printed = silkscreenName(signal.label)) names.push_back(std::move(*printed));
  addCommonForms(signal, names);
  if (frequencyMHz && *frequencyMHz > 0 && std::floor(*frequencyMHz) == *frequencyMHz) {
    const std::string megahertz = std::to_string(std::int64_t(*frequencyMHz));
    for (const auto& form : {std::string("clock"), "clk" + megahertz, "clk_" + megahertz + "mhz", "clk" + megahertz + "mhz",
                             "clk_" + megahertz + "m", "clk_" + megahertz})
      names.push_back(form);
  }
  // An active-low signal is often marked so: LEDR_N, BTN_N.
  if (signal.activeLow.value_or(false)) {
    const auto count = names.size();
    for (std::size_t i = 0; i < count; ++i)
      if (names[i].find('[') == std::string::npos) names.push_back(names[i] + "_n");
  }
  return names;
}

BoardDefinition BoardPortMatch::ontoPorts(const BoardDefinition& board, const std::vector<VerilogStructure::Port>& ports) {
  // Each port bit by its lower-case name, as the placer names it; a port
  // whose bits aren't known by its own name, as the pin report shows it. A
  // port left out of the pin report (its bits, with those before it, more
  // than any package has pins) gets no signal.
  std::vector<std::pair<std::string, std::string>> bits;
  const auto bitByBit = VerilogStructure::Port::takenBitByBit(ports);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (!bitByBit[i]) continue;
    const auto& port = ports[i];
    for (auto& bit : port.bitNames().value_or(std::vector{port.name})) {
      auto lower = asciiLower(bit);
      bits.emplace_back(std::move(lower), std::move(bit));
    }
  }
  struct Candidate {
    std::vector<std::string> names;
    std::optional<std::string> port;
  };
  std::vector<Candidate> clocks, signals;
  for (const auto& clock : board.clocks) clocks.push_back({namesFor(clock.asSignal(), clock.frequencyMHz), {}});
  for (const auto& signal : board.signals) signals.push_back({namesFor(signal), {}});
  std::set<std::string> taken;
  // Own names first, so that a port named like one signal never goes to
  // another whose common form it also is.
  const auto match = [&](bool ownOnly) {
    for (auto* list : {&clocks, &signals})
      for (auto& candidate : *list) {
        if (candidate.port) continue;
        const auto names = ownOnly ? std::vector(candidate.names.begin(), candidate.names.begin() + 1) : candidate.names;
        for (const auto& name : names) {
          const auto bit = std::ranges::find(bits, name, &std::pair<std::string, std::string>::first);
          if (bit == bits.end() || taken.contains(bit->second)) continue;
          candidate.port = bit->second;
          taken.insert(bit->second);
          break;
        }
      }
  };
  match(true);
  match(false);
  BoardDefinition mapped = board;
  mapped.clocks.clear();
  mapped.signals.clear();
  for (std::size_t i = 0; i < board.clocks.size(); ++i)
    if (clocks[i].port) {
      mapped.clocks.push_back(board.clocks[i]);
      mapped.clocks.back().name = *clocks[i].port;
    }
  for (std::size_t i = 0; i < board.signals.size(); ++i)
    if (signals[i].port) {
      mapped.signals.push_back(board.signals[i]);
      mapped.signals.back().name = *signals[i].port;
    }
  return mapped;
}

std::vector<std::string> BoardPortMatch::unmatchedPorts(const BoardDefinition& board,
                                                        const std::vector<VerilogStructure::Port>& ports) {
  const auto mapped = ontoPorts(board, ports);
  std::set<std::string> matched;
  for (const auto& clock : mapped.clocks) matched.insert(clock.name);
  for (const auto& signal : mapped.signals) matched.insert(signal.name);
  return VerilogStructure::Port::missingFrom(ports, matched);
}

}  // namespace quarnel
