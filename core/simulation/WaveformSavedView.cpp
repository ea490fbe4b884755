/*
 * Keeps the view of a waveform, its signals with their display, scroll position, scale, cursor and
 * marker, as a JSON file in the project's state folder. The dump's path determines the file's
 * path, which save and read are then given. After reading, shownPaths matches the saved signal
 * paths to the variables of the waveform at hand, including paths stored in an older, shortened
 * form. The readJson and writeJson pairs have to agree on their keys, or a saved view does not
 * come back whole.
 */
#include "simulation/WaveformSavedView.hpp"

#include "project/ProjectLayout.hpp"
#include "support/FileContainment.hpp"
#include "support/JsonText.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <unordered_map>

namespace quarnel {

namespace {

/// FNV-1a: stable across runs and builds, which std::hash is not.
std::uint64_t pathHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The bytes are taken as unsigned so that characters above 127 hash alike on every platform; the
  // product wraps modulo 2^64 by design.
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

}  // namespace

double WaveformSavedView::Display::rowHeight() const {
  switch (height) {
    case Height::small: return 28;
    case Height::medium: return 84;
    case Height::large: return 140;
  }
  // Reached only by a value outside the enumeration.
  return 28;
}

// A dump inside the project keeps its relative path, so sim/top.vcd is stored as
// waves/sim/top.vcd.json. One outside is stored flat under its file name and a hash.
std::optional<std::filesystem::path> WaveformSavedView::fileURL(const std::filesystem::path& vcd,
                                                                const std::filesystem::path& projectFolder) {
  // An empty path or one ending in a separator names no file to derive a name from.
  if (vcd.filename().empty()) return std::nullopt;
  const auto normal = vcd.lexically_normal();
  const auto relative = relativeInside(normal, projectFolder.lexically_normal());
  std::filesystem::path name;
  if (relative) {
    name = *relative;
  } else {
    // The hash covers the absolute path, so two outside dumps both called top.vcd get separate
    // files.
    const auto absolute = std::filesystem::absolute(normal).lexically_normal();
    name = fmt::format("{}-{:016x}", vcd.filename().string(), pathHash(absolute.string()));
  }
  std::filesystem::path file = ProjectLayout::stateFolder(projectFolder) / "waves" / name;
  // Appended instead of replacing the extension, so that run.vcd and run.fst do not share a view.
  file += ".json";
  return file;
}

std::expected<void, FileError> WaveformSavedView::save(const std::filesystem::path& target,
                                                       const std::filesystem::path& projectFolder) const {
  // The text is made before the file is touched: a view that cannot be encoded leaves an existing
  // file as it is.
  const auto text = prettyJSONText(encodeJson(*this));
  if (!text) return std::unexpected(FileError{target.string(), std::make_error_code(std::errc::invalid_argument)});
  return FolderBoundary(projectFolder).writeFile(target, *text);
}

// An unreadable file and one that does not decode both give none; the caller cannot tell them
// apart.
std::optional<WaveformSavedView> WaveformSavedView::read(const std::filesystem::path& file) {
  const auto text = readFile(file);
  if (!text) return std::nullopt;
  auto view = decodeJsonText<WaveformSavedView>(*text);
  if (!view) return std::nullopt;
  return std::move(*view);
}

namespace {

// A variable's path as views saved it while references were cut at their
// first "[": the index went with the cut, but for a one-bit select.
std::string cutPath(const Waveform::Variable& variable) {
  const std::size_t bracket = variable.name.find('[');
  if (bracket == std::string::npos) return variable.path();
  // A bracket without a colon on a one-bit variable is a bit select and stays: mem[3] of width 1
  // is kept, while data[7:0] becomes data, and so does data[3] of width 8.
  if (variable.width == 1 && variable.name.find(':', bracket) == std::string::npos) return variable.path();
  Waveform::Variable cut = variable;
  cut.name.resize(bracket);
  return cut.path();
}

}  // namespace

// Returns one entry per saved signal, in the same order, with none where nothing matches. Exact
// matches are settled first and old shortened paths fill in from what is left.
std::vector<std::optional<std::string>> WaveformSavedView::shownPaths(const Waveform& waveform) const {
  const auto& variables = waveform.variables;
  std::vector<std::string> asked;
  for (const auto& signal : signals) asked.push_back(signal.path);
  const auto found = waveform.findVariables(asked);
  // A variable a saved path finds is no stand-in for an old one.
  std::unordered_map<std::string, std::size_t> indexes;
  std::vector<std::string> cut;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // Should two variables share a path, emplace keeps the index of the first.
    indexes.emplace(variables[i].path(), i);
    cut.push_back(cutPath(variables[i]));
  }
  std::vector<bool> taken(variables.size());
  for (const auto& variable : found)
    if (variable) taken[indexes.at(variable->path())] = true;
  std::vector<std::optional<std::string>> shown;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    std::optional<std::string> path = found[k] ? std::optional(asked[k]) : std::nullopt;
    // Each variable stands in once. Two saved entries "data" therefore take data[7:0] and
    // data[15:8] in turn, in the waveform's order, and a third finds nothing.
    for (std::size_t i = 0; i < variables.size() && !path; ++i)
      if (!taken[i] && cut[i] == asked[k]) {
        taken[i] = true;
        path = variables[i].path();
      }
    shown.push_back(std::move(path));
  }
  return shown;
}

void readJson(JsonIn& in, WaveformSavedView::Display& display) {
  in.required("style", display.style);
  in.required("height", display.height);
  in.optional("range", display.range);
}

void writeJson(JsonOut& out, const WaveformSavedView::Display& display) {
  out.put("style", display.style);
  out.put("height", display.height);
  out.put("range", display.range);
}

void readJson(JsonIn& in, WaveformSavedView::Signal& signal) {
  in.required("path", signal.path);
  in.optional("radix", signal.radix);
  in.optional("display", signal.display);
}

void writeJson(JsonOut& out, const WaveformSavedView::Signal& signal) {
  out.put("path", signal.path);
  out.put("radix", signal.radix);
  out.put("display", signal.display);
}

namespace {

// A tick as a view saved it: an integer, or a number of ticks with a
// fraction, rounded; a place before the dump's start is at its start.
std::optional<std::uint64_t> savedTick(JsonIn& in, std::string_view key) {
  // Read as raw JSON first, because a typed read would not accept both integers and fractions. A
  // missing key or a value that is not a number gives none.
  std::optional<Json> value;
  in.optional(key, value);
  if (!value || !value->is_number()) return std::nullopt;
  // Taken without a detour through double, which cannot hold every integer above 2^53.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const double ticks = std::round(value->get<double>());
  // After rounding, 12.6 is 13, while 0.4 and -3 both end at tick 0.
  if (!(ticks > 0)) return 0;
  // The literal rounds to 2^64 as a double. That value does not fit the integer type and
  // converting it would be undefined, so anything from there up becomes the largest tick.
  if (ticks >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(ticks);
}

}  // namespace

void readJson(JsonIn& in, WaveformSavedView& view) {
  in.required("signals", view.signals);
  in.optional("start", view.start);
  in.optional("ticksPerPoint", view.ticksPerPoint);
  // Assigned even when the key is absent, so a cursor or marker already in `view` is cleared.
  view.cursor = savedTick(in, "cursor");
  view.marker = savedTick(in, "marker");
}

void writeJson(JsonOut& out, const WaveformSavedView& view) {
  out.put("signals", view.signals);
  out.put("start", view.start);
  out.put("ticksPerPoint", view.ticksPerPoint);
  out.put("cursor", view.cursor);
  out.put("marker", view.marker);
}

}  // namespace quarnel
