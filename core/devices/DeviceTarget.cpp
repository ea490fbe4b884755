/*
 * Checks a build target against the device database, words the problems found, and gives targets
 * their JSON form and hash. The check narrows step by step: the family is looked up first, then
 * the device within it, and then package and speed are tested against the family's axes and the
 * device's lists. Each step needs the result of the one before.
 */
#include "devices/DeviceTarget.hpp"

#include "devices/DeviceDatabase.hpp"
#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quarnel {

namespace {

bool offers(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The package and speed checks are the same rule on two axes.
template <class Missing, class NotOffered, class Unexpected>
void checkAxis(bool familyHasAxis, const std::optional<std::string>& value,
               const std::vector<std::string>& offered, std::vector<DeviceTarget::Issue>& issues) {
  // With "A" and "B" offered on an axis the family has, no value gives Missing, "C" gives
  // NotOffered carrying "C", and "A" adds nothing.
  if (familyHasAxis) {
    if (!value) issues.push_back({Missing{}});
    else if (!offers(offered, *value)) issues.push_back({NotOffered{*value}});
  } else if (value) {
    // The offered list isn't consulted here: without the axis, a value is an issue even if the
    // device lists it.
    issues.push_back({Unexpected{}});
  }
}

}  // namespace

std::vector<DeviceTarget::Issue> DeviceTarget::issues(const DeviceDatabase& database) const {
  const auto* family = database.familyWithID(this->family);
  if (!family) return {{Issue::UnknownFamily{this->family}}};
  const auto* entry = database.deviceWithID(this->family, device);
  // The offered packages and speed grades come from the entry, so without one neither axis can be
  // checked.
  if (!entry) return {{Issue::UnknownDevice{device}}};
  std::vector<Issue> result;
  checkAxis<Issue::PackageMissing, Issue::PackageNotOffered, Issue::UnexpectedPackage>(
      family->hasAxis(DeviceAxis::package), package, entry->packages, result);
  checkAxis<Issue::SpeedMissing, Issue::SpeedNotOffered, Issue::UnexpectedSpeed>(
      family->hasAxis(DeviceAxis::speed), speed, entry->speedGrades, result);
  return result;
}

std::string DeviceTarget::Issue::message() const {
  // The visitor must handle every alternative with the same return type, which is why the fixed
  // sentences are wrapped in std::string to match what fmt::format returns.
  return std::visit(
      Overloaded{
          [](const UnknownFamily& c) { return fmt::format("Quarnel doesn't know the family {}.", quotedName(c.family)); },
          [](const UnknownDevice& c) { return fmt::format("Quarnel doesn't know the device {}.", quotedName(c.device)); },
          [](const PackageNotOffered& c) {
            return fmt::format("The device doesn't come in the package {}.", quotedName(c.package));
          },
          [](const SpeedNotOffered& c) {
            return fmt::format("The device has no speed grade {}.", quotedName(c.speed));
          },
          [](const PackageMissing&) { return std::string("Choose a package."); },
          [](const SpeedMissing&) { return std::string("Choose a speed grade."); },
          [](const UnexpectedPackage&) { return std::string("This family has no package choice."); },
          [](const UnexpectedSpeed&) { return std::string("This family has no speed grade."); },
      },
      value);
}

void readJson(JsonIn& in, DeviceTarget& target) {
  in.required("family", target.family);
  in.required("device", target.device);
  in.optional("package", target.package);
  in.optional("speed", target.speed);
}

void writeJson(JsonOut& out, const DeviceTarget& target) {
  out.put("family", target.family);
  out.put("device", target.device);
  out.put("package", target.package);
  out.put("speed", target.speed);
}

}  // namespace quarnel

std::size_t std::hash<quarnel::DeviceTarget>::operator()(const quarnel::DeviceTarget& target) const noexcept {
  // Absent and empty package or speed must hash apart, as they compare apart.
  std::size_t seed = 0;
  // The shifts feed the earlier seed into each step, so order counts: equal family and device
  // texts don't simply cancel out, as they would under a plain XOR.
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  const auto optional = [&](const std::optional<std::string>& text) {
    // An absent value takes one step, with 0; a present one takes two, with 1 and then the hash of
    // its text.
    mix(text.has_value());
    if (text) mix(std::hash<std::string>{}(*text));
  };
  mix(std::hash<std::string>{}(target.family));
  mix(std::hash<std::string>{}(target.device));
  optional(target.package);
  optional(target.speed);
  return seed;
}
