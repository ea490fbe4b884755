/*
 * Words each link failure as one sentence through a visitor with one overload per alternative, so
 * a new alternative without a text here doesn't compile; only Failed adds the text it carries.
 */
#include "jtag/ByteLink.hpp"

namespace quarnel {

std::string ByteLink::Failure::message() const {
  struct Text {
    std::string operator()(const Failed& f) const { return "The vxJTAG didn't answer: " + f.text; }
    std::string operator()(const NotFound&) const {
      return "The vxJTAG's native interface wasn't found. Its firmware may be older than the native protocol.";
    }
    std::string operator()(const InUse&) const {
      return "Another program is using the vxJTAG. Quit it (openocd, the vxJTAG tools) and try again.";
    }
    std::string operator()(const Unplugged&) const { return "The vxJTAG was unplugged."; }
  };
  return std::visit(Text{}, value);
}

}  // namespace quarnel
