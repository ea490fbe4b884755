/*
 * Turns the report's JSON into BuildReport's types in two stages. The readJson overloads fill
 * private structs shaped like the file, and read then flattens those into lists, adding up each
 * critical path on the way. A decoding error ends the read before any contents are built.
 */
#include "flow/NextpnrReport.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

struct Usage {
  std::int64_t used = 0;
  std::int64_t available = 0;
};
struct Fmax {
  double achieved = 0;
  std::optional<double> constraint;
};
struct Segment {
  double delay = 0;
  std::optional<std::vector<std::string>> sources;
};
struct Path {
  std::string from;
  std::string to;
  std::vector<Segment> path;
};
// Every section is optional: a report without "fmax", for example, still reads and gives an empty
// clock list instead of an error.
struct Raw {
  std::optional<std::map<std::string, Usage>> utilization;
  std::optional<std::map<std::string, Fmax>> fmax;
  std::optional<std::vector<Path>> criticalPaths;
};

void readJson(JsonIn& in, Usage& u) {
  in.required("used", u.used);
  in.required("available", u.available);
}
void readJson(JsonIn& in, Fmax& f) {
  in.required("achieved", f.achieved);
  in.optional("constraint", f.constraint);
}
void readJson(JsonIn& in, Segment& s) {
  in.required("delay", s.delay);
  in.optional("sources", s.sources);
}
void readJson(JsonIn& in, Path& p) {
  in.required("from", p.from);
  in.required("to", p.to);
  in.required("path", p.path);
}
void readJson(JsonIn& in, Raw& r) {
  in.optional("utilization", r.utilization);
  in.optional("fmax", r.fmax);
  in.optional("critical_paths", r.criticalPaths);
}

BuildReport::CriticalPath criticalPath(const Path& raw) {
  // The delay starts at zero and grows by each segment, so segments of 0.5 and 1.25 give 1.75. A
  // path without segments keeps 0 and no sources.
  BuildReport::CriticalPath path{raw.from, raw.to, 0, {}};
  for (const auto& segment : raw.path) {
    path.delayNs += segment.delay;
    // Sources keep the order in which the path first meets them: a, b, a becomes a, b. A set would
    // lose that order, hence the linear search.
    for (const auto& source : segment.sources.value_or(std::vector<std::string>{}))
      if (std::find(path.sources.begin(), path.sources.end(), source) == path.sources.end())
        path.sources.push_back(source);
  }
  return path;
}

}  // namespace

std::expected<NextpnrReport::Contents, JsonError> NextpnrReport::read(std::string_view bytes) {
  auto raw = decodeJsonText<Raw>(bytes);
  if (!raw) return std::unexpected(raw.error());
  Contents contents;
  // std::map orders its keys bytewise, which is scalar-value order for UTF-8.
  for (const auto& [name, usage] : raw->utilization.value_or(std::map<std::string, Usage>{}))
    contents.resources.push_back({name, usage.used, usage.available});
  // A clock without a constraint stays in the list with its constraint absent, not zero.
  for (const auto& [name, fmax] : raw->fmax.value_or(std::map<std::string, Fmax>{}))
    contents.clocks.push_back({name, fmax.achieved, fmax.constraint});
  for (const auto& path : raw->criticalPaths.value_or(std::vector<Path>{}))
    contents.criticalPaths.push_back(criticalPath(path));
  return contents;
}

}  // namespace quarnel
