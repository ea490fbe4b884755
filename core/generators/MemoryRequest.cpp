/*
 * Checks memory settings, derives effective values from them and moves them to and from JSON.
 * Reading only fills the fields, so issues() has to be run separately, with the target's chip
 * family. The uses... queries weigh an optional flag together with the kind, so a flag set on a
 * kind that cannot use it counts as off.
 */
#include "generators/MemoryRequest.hpp"

#include "support/BitWidth.hpp"

namespace quarnel {

// The checks are independent and none returns early: width 65 with depth 1 gives two findings,
// width first. An empty result means every check passed.
std::vector<MemoryRequest::Issue> MemoryRequest::issues(std::string_view family) const {
  std::vector<Issue> found;
  if (width < 1 || width > maxWidth) found.push_back({Issue::WidthOutOfRange{width}});
  if (depth < 2 || depth > maxDepth) found.push_back({Issue::DepthOutOfRange{depth}});
  // Kinds for which usesByteEnables() is false are exempt: width 12 is reported for singlePort (12
  // % 8 = 4) but not for rom.
  if (byteEnables.value_or(false) && kind != Kind::rom && kind != Kind::trueDualPort && width % 8 != 0)
    found.push_back({Issue::ByteEnablesNeedBytes{width}});
  if (kind == Kind::trueDualPort && family != "ecp5" && family != "xilinx7")
    found.push_back({Issue::TrueDualPortUnavailable{std::string(family)}});
  if (kind == Kind::rom && !hasInitFile()) found.push_back({Issue::RomNeedsInitFile{}});
  if (baseAddress && *baseAddress < 0) found.push_back({Issue::NegativeBaseAddress{}});
  return found;
}

std::int64_t MemoryRequest::addressBits() const { return bitsFor(depth); }

bool MemoryRequest::usesByteEnables() const {
  return byteEnables.value_or(false) && (kind == Kind::singlePort || kind == Kind::simpleDualPort);
}

bool MemoryRequest::usesSeparateClocks() const {
  return separateClocks.value_or(false) && (kind == Kind::simpleDualPort || kind == Kind::trueDualPort);
}

std::string MemoryRequest::baseName(Kind kind, std::int64_t width, std::int64_t depth) {
  static constexpr std::array shortNames{"rom", "ram", "sdpram", "dpram"};
  // The kind's numeric value is the index, so shortNames must follow the declaration order of
  // Kind: simpleDualPort is 2 and gives "sdpram".
  return std::string(shortNames[std::size_t(kind)]) + "_" + std::to_string(width) + "x" + std::to_string(depth);
}


void readJson(JsonIn& in, MemoryRequest& request) {
  in.required("name", request.name);
  in.required("kind", request.kind);
  in.required("width", request.width);
  in.required("depth", request.depth);
  in.optional("byteEnables", request.byteEnables);
  in.optional("outputRegister", request.outputRegister);
  in.optional("separateClocks", request.separateClocks);
  in.optional("initFile", request.initFile);
  in.optional("initFormat", request.initFormat);
  in.optional("byteOrder", request.byteOrder);
  in.optional("baseAddress", request.baseAddress);
}

// Keys must match those in readJson, or a field is lost on the round trip.
void writeJson(JsonOut& out, const MemoryRequest& request) {
  out.put("name", request.name);
  out.put("kind", request.kind);
  out.put("width", request.width);
  out.put("depth", request.depth);
  out.put("byteEnables", request.byteEnables);
  out.put("outputRegister", request.outputRegister);
  out.put("separateClocks", request.separateClocks);
  out.put("initFile", request.initFile);
  out.put("initFormat", request.initFormat);
  out.put("byteOrder", request.byteOrder);
  out.put("baseAddress", request.baseAddress);
}

}  // namespace quarnel
