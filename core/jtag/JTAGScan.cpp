/*
 * Turns scan failures into text in two forms: message() gives a sentence for the user, text() a
 * compact form that names the case and its values.
 */
#include "jtag/JTAGScan.hpp"

#include <fmt/format.h>

namespace quarnel {

std::string JTAGScanFailure::Link::message() const {
  // Adds a full stop only where the text lacks one: "closed" and "closed." both end in a single
  // stop.
  return fmt::format("The JTAG adapter failed: {}{}", text, text.ends_with('.') ? "" : ".");
}

std::string JTAGScanFailure::TDOStuck::message() const {
  return fmt::format("The JTAG chain's TDO stays {}: no device answers.", high ? "high" : "low");
}

std::string JTAGScanFailure::UnexpectedAnswer::message() const {
  return fmt::format("The JTAG adapter gave an unexpected answer ({}).", text);
}

std::string JTAGScanFailure::Timeout::message() const {
  return "The JTAG adapter didn't answer in time.";
}

std::string JTAGScanFailure::message() const { return messageOf(value); }

std::string JTAGScanFailure::text() const {
  // Lists the alternatives one by one, with no catch-all, so a failure kind added to the variant
  // needs its own line here before this compiles.
  return std::visit(Overloaded{
                        [](const Link& c) { return caseText("link", c.text); },
                        [](const TDOStuck& c) {
                          return fmt::format("tdoStuck(high: {})", c.high);
                        },
                        [](const UnexpectedAnswer& c) {
                          return caseText("unexpectedAnswer", c.text);
                        },
                        [](const Timeout&) { return caseText("timeout"); },
                        [](const Cancelled&) { return caseText("cancelled"); },
                    },
                    value);
}

}  // namespace quarnel
