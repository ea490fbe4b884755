#include "support/CoreReadings.hpp"

#include "support/Files.hpp"
#include "support/TextLines.hpp"
#include "support/UsableCores.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) { return readFile(path).value_or(std::string()); }

template <typename Number>
std::optional<Number> numberIn(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  Number value{};
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || read.ec != std::errc{} || read.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A path of /proc/self/mountinfo, whose blanks and backslashes are written
// as octal escapes ("\040").
std::string unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      plain += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

bool listed(std::string_view list, std::string_view item) {
  const auto items = splitPieces(list, ',');
  return std::ranges::find(items, item) != items.end();
}

// A control group hierarchy that holds the CPU controller: where it is
// mounted, the group it mounts as its root, and this process's group in it.
struct Hierarchy {
  bool unified = false;
  fs::path mountPoint;
  std::string mountRoot;
  std::string group;
};

std::vector<Hierarchy> cpuHierarchies(const fs::path& root) {
  std::vector<Hierarchy> found;
  const std::string mounts = fileText(root / "proc/self/mountinfo");
  for (const auto line : splitPieces(mounts, '\n')) {
    const auto fields = splitPieces(line, ' ');
    const auto dash = std::ranges::find(fields, std::string_view("-"));
    if (fields.size() < 5 || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1], options = dash[3];
    if (type != "cgroup2" && !(type == "cgroup" && listed(options, "cpu"))) continue;
    found.push_back({type == "cgroup2", root / unescaped(fields[4]).substr(1), unescaped(fields[3]), {}});
  }
  const std::string groups = fileText(root / "proc/self/cgroup");
  for (const auto line : splitPieces(groups, '\n')) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1), group = line.substr(second + 1);
    for (auto& hierarchy : found)
      if (hierarchy.unified ? controllers.empty() : listed(controllers, "cpu")) hierarchy.group = group;
  }
  // A controller belongs to one hierarchy: where a first one holds it, the
  // unified one doesn't.
  if (std::ranges::any_of(found, [](const Hierarchy& hierarchy) { return !hierarchy.unified; }))
    std::erase_if(found, [](const Hierarchy& hierarchy) { return hierarchy.unified; });
  return found;
}

// The processors' worth a group's own files allow: "max 100000" or
// "150000 100000" in cpu.max, the same in the first hierarchy's
// cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
std::optional<double> groupQuota(const fs::path& folder, bool unified) {
  std::optional<long long> quota, period;
  if (unified) {
    const std::string text = fileText(folder / "cpu.max");
    const auto limit = splitPieces(text, ' ');
    if (limit.size() != 2) return std::nullopt;
    quota = numberIn<long long>(limit[0]);
    period = numberIn<long long>(limit[1]);
  } else {
    quota = numberIn<long long>(fileText(folder / "cpu.cfs_quota_us"));
    period = numberIn<long long>(fileText(folder / "cpu.cfs_period_us"));
  }
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return double(*quota) / double(*period);
}

// The least quota of the process's groups and their parents, up to each
// hierarchy's root.
std::optional<double> quotaOf(const fs::path& root) {
  std::optional<double> least;
  const auto take = [&](const fs::path& folder, bool unified) {
    if (const auto quota = groupQuota(folder, unified)) least = std::min(least.value_or(*quota), *quota);
  };
  for (const auto& hierarchy : cpuHierarchies(root)) {
    // A group outside the mount's root (another namespace's) is read at the mount's top alone.
    std::string_view group = hierarchy.group;
    if (hierarchy.mountRoot != "/") group = group.starts_with(hierarchy.mountRoot) ? group.substr(hierarchy.mountRoot.size()) : "";
    fs::path inside = fs::path(group).relative_path().lexically_normal();
    if (std::ranges::find(inside, "..") != inside.end()) inside.clear();
    for (; !inside.empty() && inside != "."; inside = inside.parent_path()) take(hierarchy.mountPoint / inside, hierarchy.unified);
    take(hierarchy.mountPoint, hierarchy.unified);
  }
  return least;
}

}  // namespace

std::size_t CoreReadings::allowed() const {
  const std::size_t cores = std::max<std::size_t>(usable, 1);
  if (!quota) return cores;
  return std::clamp<std::size_t>(std::size_t(std::lround(*quota)), 1, cores);
}

CoreReadings CoreReadings::read(const fs::path& root) {
  CoreReadings readings;
  readings.usable = usableCores();
  readings.online = std::size_t(std::max(::sysconf(_SC_NPROCESSORS_ONLN), 1L));
  readings.quota = quotaOf(root);
  // "0.52 0.61 0.70 3/311 4242": the averages, then the threads that run
  // or wait for a processor, this one among them, over all threads.
  const std::string averagesText = fileText(root / "proc/loadavg");
  const auto averages = splitPieces(averagesText, ' ');
  if (!averages.empty()) readings.load = numberIn<double>(averages[0]);
  if (averages.size() >= 4) {
    if (const auto running = numberIn<std::size_t>(averages[3].substr(0, averages[3].find('/'))); running && *running > 0)
      readings.runnable = *running - 1;
  }
  return readings;
}

}  // namespace quarnel
