/*
 * Checks a FIFO's settings, picks the matching GateMate block mode and converts the request to and
 * from JSON. issues collects the problems it finds instead of stopping at the first.
 */
#include "generators/FifoRequest.hpp"

#include "support/BitWidth.hpp"

namespace quarnel {

// The modes are sorted by rising width, so the first fit is the narrowest: 9 bits give the 10-bit
// mode with 4096 words.
std::optional<FifoRequest::GateMateMode> FifoRequest::gateMateMode(std::int64_t width) {
  constexpr GateMateMode modes[] = {{1, 32768}, {2, 16384}, {5, 8192}, {10, 4096}, {20, 2048}, {40, 1024}};
  for (const auto& mode : modes)
    if (width <= mode.width) return mode;
  return std::nullopt;
}

std::vector<FifoRequest::Issue> FifoRequest::issues(std::string_view family) const {
  std::vector<Issue> found;
  const bool widthInRange = width >= 1 && width <= 64;
  const bool depthInRange = depth >= 4 && depth <= 65536;
  if (!widthInRange) found.push_back({Issue::WidthOutOfRange{width}});
  // A power of two shares no bit with its predecessor: 512 & 511 is 0, 600 & 599 is 592.
  if (!depthInRange) found.push_back({Issue::DepthOutOfRange{depth}});
  else if ((depth & (depth - 1)) != 0) found.push_back({Issue::DepthNotPowerOfTwo{depth}});
  // An 8-bit FIFO of 512 words is reported with the expected depth 4096.
  if (family == "gatemate" && widthInRange) {
    if (const auto mode = gateMateMode(width); !mode) found.push_back({Issue::GateMateWidth{width}});
    else if (mode->depth != depth) found.push_back({Issue::GateMateDepth{mode->depth}});
  }
  // The levels are measured against the depth, so they aren't judged when it is out of range.
  if (!depthInRange) return found;
  if (const auto level = effectiveAlmostFull(); level < 0 || level >= depth)
    found.push_back({Issue::AlmostFullOutOfRange{level}});
  if (const auto level = effectiveAlmostEmpty(); level < 0 || level >= depth)
    found.push_back({Issue::AlmostEmptyOutOfRange{level}});
  return found;
}

std::int64_t FifoRequest::addressBits() const { return bitsFor(depth); }

void readJson(JsonIn& in, FifoRequest& request) {
  in.required("name", request.name);
  in.required("width", request.width);
  in.required("depth", request.depth);
  in.optional("separateClocks", request.separateClocks);
  in.optional("almostFull", request.almostFull);
  in.optional("almostEmpty", request.almostEmpty);
}

void writeJson(JsonOut& out, const FifoRequest& request) {
  out.put("name", request.name);
  out.put("width", request.width);
  out.put("depth", request.depth);
  out.put("separateClocks", request.separateClocks);
  out.put("almostFull", request.almostFull);
  out.put("almostEmpty", request.almostEmpty);
}

}  // namespace quarnel
