/*
 * Compares two netlists and words the differences. make() first matches parts by reference, then
 * folds each netlist's nets into entries with netEntries() and matches those by name, or by their
 * pins where KiCad named them automatically. The changes come out in a fixed order: parts added or
 * changed, parts removed, nets added or altered, nets removed. text() and texts() turn them into
 * sentences. The indexes hold views and pointers into the netlists and entry lists, which must not
 * change during the comparison.
 */
#include "schematic/NetlistDiff.hpp"

#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quarnel {

namespace {

// A net reduced to what is compared: its name and its pins as "U3.14", free of repeats and sorted.
struct NetEntry {
  std::string name;
  std::vector<std::string> pins;
  bool autoNamed = false;
};

// Such nets are left out on both sides, so a pin that gains or loses its connection shows up just
// through the other net.
bool isUnconnected(std::string_view name) { return name.starts_with("unconnected-("); }

// One entry a name: nets a file names alike count as one net with all
// their pins, so that a netlist compares with itself as unchanged.
std::vector<NetEntry> netEntries(const KiCadNetlist& netlist) {
  std::vector<NetEntry> entries;
  // Runs parallel to entries: seen[i] holds the pins already in entries[i].
  std::vector<std::unordered_set<std::string>> seen;
  // Keys view the netlist's own names, not those in entries, which move when that vector grows.
  std::unordered_map<std::string_view, std::size_t> named;
  for (const auto& net : netlist.nets) {
    if (isUnconnected(net.name)) continue;
    // For a name met before, nothing is added and the iterator gives the index of its existing
    // entry.
    const auto [at, added] = named.emplace(net.name, entries.size());
    if (added) {
      entries.push_back(NetEntry{net.name, {}, net.name.starts_with("Net-(")});
      seen.emplace_back();
    }
    for (const auto& node : net.nodes)
      if (auto pin = node.reference + "." + node.pin; seen[at->second].insert(pin).second)
        entries[at->second].pins.push_back(std::move(pin));
  }
  // make() recognises renamed nets by comparing whole pin lists, where order counts.
  for (auto& entry : entries)
    std::ranges::stable_sort(entry.pins, [](const auto& a, const auto& b) { return numericCompare(a, b) < 0; });
  return entries;
}

/// Each reference's first part; a later part of the same reference is
/// left out of the comparison.
std::unordered_map<std::string_view, const KiCadNetlist::Component*> byReference(const KiCadNetlist& netlist) {
  std::unordered_map<std::string_view, const KiCadNetlist::Component*> index;
  for (const auto& c : netlist.components) index.emplace(c.reference, &c);
  return index;
}

// Compares addresses, so c must be an element of the indexed netlist itself, not a copy; at()
// throws for a reference the index lacks.
bool isFirstOf(const KiCadNetlist::Component& c,
               const std::unordered_map<std::string_view, const KiCadNetlist::Component*>& index) {
  return index.at(c.reference) == &c;
}

// Keeps the order of pins: {U1.1, U1.2} against {U1.2} gives {U1.1}.
std::vector<std::string> missingFrom(const std::vector<std::string>& pins, const std::vector<std::string>& other) {
  std::vector<std::string> missing;
  for (const auto& pin : pins)
    if (std::ranges::find(other, pin) == other.end()) missing.push_back(pin);
  return missing;
}

}  // namespace

NetlistDiff NetlistDiff::make(const KiCadNetlist& older, const KiCadNetlist& newer) {
  NetlistDiff diff;
  const auto olderParts = byReference(older);
  const auto newerParts = byReference(newer);
  for (const auto& c : newer.components) {
    if (!isFirstOf(c, newerParts)) continue;
    // Only the value decides whether a part changed; another library, description or sheet goes
    // unreported.
    if (const auto it = olderParts.find(c.reference); it == olderParts.end())
      diff.changes.push_back(PartAdded{c.reference, c.value});
    else if (it->second->value != c.value)
      diff.changes.push_back(PartChanged{c.reference, it->second->value, c.value});
  }
  for (const auto& c : older.components)
    if (isFirstOf(c, olderParts) && !newerParts.contains(c.reference))
      diff.changes.push_back(PartRemoved{c.reference, c.value});

  const auto olderNets = netEntries(older);
  const auto newerNets = netEntries(newer);
  std::unordered_map<std::string_view, const NetEntry*> olderByName;
  for (const auto& entry : olderNets) olderByName.emplace(entry.name, &entry);
  std::unordered_set<std::string_view> newerNames;
  for (const auto& entry : newerNets) newerNames.insert(entry.name);

  // An automatic name can change while the net stays the same. If "Net-(R1-Pad1)" with C1.1 and
  // R1.1 becomes "Net-(C1-Pad1)" with the same pins, the list enters renamedOlder, then
  // carriedOver, and neither net is reported. Were a pin different, or the new name a chosen one
  // such as "VOUT", the net would be reported as one added and one removed.
  std::set<std::vector<std::string>> renamedOlder, carriedOver;
  for (const auto& entry : olderNets)
    if (entry.autoNamed && !newerNames.contains(entry.name)) renamedOlder.insert(entry.pins);
  for (const auto& entry : newerNets)
    if (entry.autoNamed && !olderByName.contains(entry.name) && renamedOlder.contains(entry.pins))
      carriedOver.insert(entry.pins);

  for (const auto& entry : newerNets) {
    if (const auto it = olderByName.find(entry.name); it != olderByName.end()) {
      // One net can both gain and lose pins, which gives two changes, the joined pins first.
      if (auto joined = missingFrom(entry.pins, it->second->pins); !joined.empty())
        diff.changes.push_back(PinsJoined{entry.name, std::move(joined)});
      if (auto left = missingFrom(it->second->pins, entry.pins); !left.empty())
        diff.changes.push_back(PinsLeft{entry.name, std::move(left)});
    } else if (!(entry.autoNamed && carriedOver.contains(entry.pins))) {
      diff.changes.push_back(NetAdded{entry.name, entry.pins});
    }
  }
  for (const auto& entry : olderNets) {
    // A name still in use was dealt with in the loop above.
    if (newerNames.contains(entry.name) || (entry.autoNamed && carriedOver.contains(entry.pins))) continue;
    diff.changes.push_back(NetRemoved{entry.name, entry.pins});
  }
  return diff;
}

// For example "R5 changed from 10k to 22k" or "net VCC added: U1.8, U2.4".
std::string NetlistDiff::text(const Change& change) {
  struct Wording {
    std::string operator()(const PartAdded& c) const { return c.reference + " " + c.value + " added"; }
    std::string operator()(const PartRemoved& c) const { return c.reference + " " + c.value + " removed"; }
    std::string operator()(const PartChanged& c) const {
      return c.reference + " changed from " + c.from + " to " + c.to;
    }
    std::string operator()(const NetAdded& c) const { return "net " + c.net + " added: " + joinedText(c.pins, ", "); }
    std::string operator()(const NetRemoved& c) const {
      return "net " + c.net + " removed (was " + joinedText(c.pins, ", ") + ")";
    }
    std::string operator()(const PinsJoined& c) const {
      return "net " + c.net + " now also reaches " + joinedText(c.pins, ", ");
    }
    std::string operator()(const PinsLeft& c) const {
      return "net " + c.net + " no longer reaches " + joinedText(c.pins, ", ");
    }
  };
  return std::visit(Wording{}, change);
}

std::vector<std::string> NetlistDiff::texts(const std::vector<Change>& changes) {
  std::vector<std::string> lines;
  for (const auto& change : changes) lines.push_back(text(change));
  return lines;
}

}  // namespace quarnel
