/*
 * Loads the device database from JSON, checks it as a whole, and turns a target (family, device,
 * package, speed) into what the build tools take: a flow, a part name or argument lists. Decoding
 * refuses a database with any problem, so the lookups can count on its rules, such as a device's
 * family being present. The queries start from linear searches for the family or device. Those
 * that build a part name or the place-and-route and pack arguments give none for a target with
 * issues, while target repair swaps unknown choices for offered ones.
 */
#include "devices/DeviceDatabase.hpp"

#include "devices/IDCODEText.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/UserFolders.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace quarnel {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Capital letters fail too, so a digest has one spelling only.
bool isLowerHexDigest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Appends to the shared list and goes on, so one source can report several problems.
void validateBSDL(const DeviceEntry& device, std::vector<std::string>& problems) {
  if (!device.bsdl) return;
  const auto key = device.qualifiedID();
  for (const auto& source : *device.bsdl) {
    // A device that lists no packages has nothing to compare with, so its sources may name any.
    if (source.package && !device.packages.empty() && !contains(device.packages, *source.package))
      problems.push_back(key + ": BSDL for unknown package " + *source.package);
    if (source.url && urlScheme(*source.url) != "https") problems.push_back(key + ": BSDL URL must be https");
    if (!source.url && !source.vivadoPath) problems.push_back(key + ": BSDL needs a URL or a Vivado path");
    // The path is relative to an installation; a leading slash or a ".." anywhere could lead out
    // of it.
    if (source.vivadoPath &&
        (source.vivadoPath->starts_with("/") || source.vivadoPath->find("..") != std::string::npos))
      problems.push_back(key + ": BSDL Vivado path must be relative");
    if (!isLowerHexDigest(source.sha256)) problems.push_back(key + ": BSDL sha256 must be 64 lowercase hex digits");
  }
}

void validateDevice(const DeviceEntry& device, const FamilyDescriptor& family,
                    std::vector<std::string>& problems) {
  const auto key = device.qualifiedID();
  const auto add = [&](std::string_view text) { problems.push_back(key + std::string(text)); };
  // Arguments may be missing only where the family has a vendor flow or a part format to name the
  // chip with.
  if (device.pnrArgs.empty() && !family.flow && !family.partFormat) add(": no place-and-route arguments");
  const bool packageAxis = family.hasAxis(DeviceAxis::package);
  if (packageAxis && device.packages.empty()) add(": no packages");
  if (!packageAxis && !device.packages.empty()) add(": packages without package axis");
  if (family.hasAxis(DeviceAxis::speed) && device.speedGrades.empty()) add(": no speed grades");
  // A set keeps each name once, so a smaller set means a repeat: three packages with two alike
  // leave two.
  if (std::set<std::string>(device.packages.begin(), device.packages.end()).size() != device.packages.size())
    add(": duplicate packages");
  if (device.openXC7Packages) {
    for (const auto& package : *device.openXC7Packages)
      if (!contains(device.packages, package)) add(": openXC7 package " + package + " isn't one of its packages");
    // Only a Vivado family has openXC7 as an alternative, so such a list means nothing elsewhere.
    if (family.flow != BuildFlow::vivado) add(": openXC7 packages outside a Vivado family");
  }
  if (device.idcode && !parseIDCODEText(*device.idcode)) add(": IDCODE must be 0x and 8 hex digits");
  validateBSDL(device, problems);
}

void validateFamily(const FamilyDescriptor& family, const std::vector<DeviceEntry>& devices,
                    std::vector<std::string>& problems) {
  const auto add = [&](std::string_view text) { problems.push_back(family.id + std::string(text)); };
  // The empty test comes first because front() on an empty vector is undefined.
  if (family.axes.empty() || family.axes.front() != DeviceAxis::device) add(": first axis must be device");
  const std::string format = family.partFormat.value_or("");
  // A package has to reach the tools somehow: by its own flag, through a vendor flow, or by the
  // placeholder in the part format. The speed grade follows the same rule below.
  if (family.hasAxis(DeviceAxis::package) && !family.packageFlag && !family.flow &&
      format.find("{package}") == std::string::npos)
    add(": package axis without flag");
  if (family.hasAxis(DeviceAxis::speed) && !family.speedFlag && !family.flow &&
      format.find("{speed}") == std::string::npos)
    add(": speed axis without flag");
  if (family.partFlag.has_value() != family.partFormat.has_value()) add(": partFormat and partFlag go together");
  if (family.flow) {
    // The vectors are compared element by element, so the order counts as well as the content.
    if (family.axes != std::vector{DeviceAxis::device, DeviceAxis::package, DeviceAxis::speed})
      add(": a vendor tool's part needs device, package and speed");
    if (family.flow == BuildFlow::quartus && !family.quartusFamily) add(": a Quartus family needs its quartusFamily");
  }
  if (std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d.family == family.id; }))
    add(": no devices");
}

std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value) {
  // The search goes on behind the inserted value, so a value that contains the placeholder isn't
  // expanded again and the loop ends.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

// Package or speed grade of a repaired target: the target's own when the
// device offers it, else the device's first.
std::optional<std::string> resolvedAxis(bool hasAxis, const std::optional<std::string>& wanted,
                                        const std::vector<std::string>& offered) {
  if (!hasAxis) return std::nullopt;
  if (wanted && contains(offered, *wanted)) return wanted;
  // Guards the front() below; an axis with nothing on offer stays unset.
  if (offered.empty()) return std::nullopt;
  return offered.front();
}

}  // namespace

std::string DeviceDatabase::LoadError::UnsupportedSchema::message() const {
  return fmt::format("The device database has schema {}, newer than this version of Quarnel reads.", schema);
}
std::string DeviceDatabase::LoadError::Invalid::message() const {
  return fmt::format("The device database can't be read: {}", reason);
}
std::string DeviceDatabase::LoadError::NotFound::message() const {
  return "The device database is missing from the application's resources.";
}
std::string DeviceDatabase::LoadError::message() const { return messageOf(value); }

std::string DeviceDatabase::LoadError::text() const {
  // std::visit needs a handler for each alternative, so a new kind of error won't compile until it
  // gets its text here.
  return std::visit(Overloaded{
                        [](const UnsupportedSchema& c) { return caseText("unsupportedSchema", c.schema); },
                        [](const Invalid& c) { return caseText("invalid", c.reason); },
                        [](const NotFound&) { return caseText("notFound"); },
                    },
                    value);
}

std::expected<DeviceDatabase, DeviceDatabase::LoadError> DeviceDatabase::decode(std::string_view bytes) {
  auto database = decodeJsonText<DeviceDatabase>(bytes);
  if (!database) return std::unexpected(LoadError{LoadError::Invalid{database.error().description()}});
  // Decoding gives the same result on every host; decodeForThisHost is what turns the flag on.
  database->hostRunsOpenXC7 = false;
  // Comes before validation, so a newer database that decodes is reported as newer and not as
  // invalid.
  if (database->schema > 1) return std::unexpected(LoadError{LoadError::UnsupportedSchema{database->schema}});
  // Validation collects all problems, but the error carries only the first.
  if (auto problems = validate(database->families, database->devices); !problems.empty())
    return std::unexpected(LoadError{LoadError::Invalid{problems.front()}});
  return std::move(*database);
}

std::vector<std::string> DeviceDatabase::validate(const std::vector<FamilyDescriptor>& families,
                                                  const std::vector<DeviceEntry>& devices) {
  std::vector<std::string> problems;
  std::set<std::string> familyIDs;
  for (const auto& family : families)
    if (!familyIDs.insert(family.id).second) {
      // One message covers all repeats, so the loop stops at the first.
      problems.push_back("duplicate family ids");
      break;
    }
  std::set<std::string> keys;
  for (const auto& device : devices) {
    if (!keys.insert(device.qualifiedID()).second) problems.push_back("duplicate device " + device.qualifiedID());
    const auto family = std::find_if(families.begin(), families.end(),
                                     [&](const auto& f) { return f.id == device.family; });
    if (family == families.end()) {
      problems.push_back(device.qualifiedID() + ": unknown family");
      // The device checks need the family's axes and flow, so a device without a family is left at
      // this one problem.
      continue;
    }
    validateDevice(device, *family, problems);
  }
  for (const auto& family : families) validateFamily(family, devices, problems);
  return problems;
}

std::expected<DeviceDatabase, DeviceDatabase::LoadError> DeviceDatabase::decodeForThisHost(std::string_view bytes) {
  auto decoded = decode(bytes);
  // openXC7's releases are built for x86-64 Linux only.
#if defined(__x86_64__)
  if (decoded) decoded->hostRunsOpenXC7 = true;
#endif
  return decoded;
}

// The file is read once, at the first call, and C++ makes that initialization thread-safe. A
// failure is kept like a success: a file that was missing then stays missing until the program
// restarts.
const std::expected<DeviceDatabase, DeviceDatabase::LoadError>& DeviceDatabase::shared() {
  static const std::expected<DeviceDatabase, LoadError> database =
      []() -> std::expected<DeviceDatabase, LoadError> {
    auto bytes = readFile(resourcesFolder() / "Devices.json");
    if (!bytes) return std::unexpected(LoadError{LoadError::NotFound{}});
    return decodeForThisHost(*bytes);
  }();
  return database;
}

// The pointer leads into `families` and is null for an unknown id; changing that vector
// invalidates it. deviceWithID does the same with `devices`.
const FamilyDescriptor* DeviceDatabase::familyWithID(std::string_view family) const {
  for (const auto& f : families)
    if (f.id == family) return &f;
  return nullptr;
}

const DeviceEntry* DeviceDatabase::deviceWithID(std::string_view family, std::string_view device) const {
  for (const auto& d : devices)
    if (d.family == family && d.id == device) return &d;
  return nullptr;
}

std::vector<DeviceEntry> DeviceDatabase::devicesInFamily(std::string_view family) const {
  std::vector<DeviceEntry> result;
  for (const auto& d : devices)
    if (d.family == family) result.push_back(d);
  return result;
}

std::optional<BuildFlow> DeviceDatabase::flowForTarget(const DeviceTarget& target,
                                                       std::optional<BuildFlow> preferred) const {
  const auto* family = familyWithID(target.family);
  if (!family || !family->flow) return std::nullopt;
  // Only Vivado families leave a choice; for any other flow the preference is ignored.
  if (*family->flow != BuildFlow::vivado) return family->flow;
  const auto* device = deviceWithID(target.family, target.device);
  const bool openXC7Package =
      target.package && device && device->openXC7Packages &&
      std::any_of(device->openXC7Packages->begin(), device->openXC7Packages->end(),
                  [&](const auto& p) { return equalIgnoringASCIICase(p, *target.package); });
  // No preference counts in favour of openXC7. A preference is a wish only: asking for openXC7
  // with a package it doesn't list, or on a host that can't run it, still gives Vivado.
  const bool wantsOpenXC7 = !preferred || preferred == BuildFlow::openXC7;
  return hostRunsOpenXC7 && openXC7Package && wantsOpenXC7 ? BuildFlow::openXC7 : BuildFlow::vivado;
}

// Joins lower-case device and package, a hyphen and the speed grade as written: "XC7A35T",
// "CPG236" and "1" give "xc7a35tcpg236-1".
std::optional<std::string> DeviceDatabase::partString(const DeviceTarget& target) const {
  const auto* family = familyWithID(target.family);
  if (!family || family->flow != BuildFlow::vivado || !target.issues(*this).empty() || !target.package ||
      !target.speed)
    return std::nullopt;
  return asciiLower(target.device) + asciiLower(*target.package) + "-" + *target.speed;
}

// Unlike the Vivado part, this one has no separator and keeps the letter case: "5CSEBA6", "U23"
// and "I7" give "5CSEBA6U23I7".
std::optional<std::string> DeviceDatabase::quartusPart(const DeviceTarget& target) const {
  const auto* family = familyWithID(target.family);
  if (!family || family->flow != BuildFlow::quartus || !target.issues(*this).empty() || !target.package ||
      !target.speed)
    return std::nullopt;
  return target.device + *target.package + *target.speed;
}

std::optional<std::string> DeviceDatabase::formattedPart(const DeviceTarget& target) const {
  const auto* family = familyWithID(target.family);
  if (!family || !family->partFormat || !target.issues(*this).empty()) return std::nullopt;
  auto part = replaceAll(*family->partFormat, "{device}", target.device);
  // An axis the target leaves unset becomes empty text, so "{device}-{package}" with device "D1"
  // alone gives "D1-".
  part = replaceAll(std::move(part), "{package}", target.package.value_or(""));
  return replaceAll(std::move(part), "{speed}", target.speed.value_or(""));
}

std::optional<std::vector<std::string>> DeviceDatabase::placeAndRouteArguments(const DeviceTarget& target) const {
  const auto* family = familyWithID(target.family);
  const auto* device = deviceWithID(target.family, target.device);
  if (!family || !device || !target.issues(*this).empty()) return std::nullopt;
  // A copy, since the target's own arguments are added behind the device's and the database must
  // stay as loaded.
  auto arguments = device->pnrArgs;
  const auto pair = [&](const std::optional<std::string>& flag, const std::optional<std::string>& value) {
    // Flag and value go in as two separate arguments, or not at all when either is missing.
    if (flag && value) arguments.insert(arguments.end(), {*flag, *value});
  };
  pair(family->packageFlag, target.package);
  pair(family->speedFlag, target.speed);
  if (family->partFlag) pair(family->partFlag, formattedPart(target));
  return arguments;
}

std::optional<std::vector<std::string>> DeviceDatabase::packArguments(const DeviceTarget& target) const {
  const auto* family = familyWithID(target.family);
  const auto* device = deviceWithID(target.family, target.device);
  if (!family || !device || !target.issues(*this).empty()) return std::nullopt;
  auto arguments = family->packOptions.value_or(std::vector<std::string>{});
  // The family's options come first, then the device's; synthesisOptions keeps the same order.
  arguments.insert(arguments.end(), device->packArgs.begin(), device->packArgs.end());
  return arguments;
}

// The target isn't checked for issues here: an unknown family or device just adds nothing, so the
// result may be empty but never absent.
std::vector<std::string> DeviceDatabase::synthesisOptions(const DeviceTarget& target) const {
  std::vector<std::string> options;
  if (const auto* family = familyWithID(target.family); family && family->synthesisOptions)
    options = *family->synthesisOptions;
  if (const auto* device = deviceWithID(target.family, target.device); device && device->synthesisOptions)
    options.insert(options.end(), device->synthesisOptions->begin(), device->synthesisOptions->end());
  return options;
}

// Repairs a target as far as the database allows. An unknown family comes back unchanged, and an
// unknown device becomes the family's first in file order. Package and speed are then fitted to
// the device: if it offers "A" and "B", a wanted "B" stays and a wanted "C" becomes "A".
DeviceTarget DeviceDatabase::resolveTarget(const DeviceTarget& target) const {
  const auto* family = familyWithID(target.family);
  if (!family) return target;
  const auto* device = deviceWithID(target.family, target.device);
  if (!device) {
    const auto first = std::find_if(devices.begin(), devices.end(),
                                     [&](const auto& d) { return d.family == target.family; });
    if (first == devices.end()) return target;
    // Points at the element in `devices` itself, as deviceWithID would, so both ways meet in the
    // code below.
    device = &*first;
  }
  // An axis the family doesn't have is cleared, even if the target had set it.
  return DeviceTarget{target.family, device->id,
                      resolvedAxis(family->hasAxis(DeviceAxis::package), target.package, device->packages),
                      resolvedAxis(family->hasAxis(DeviceAxis::speed), target.speed, device->speedGrades)};
}

// hostRunsOpenXC7 is neither read nor written, as it describes the running host and not the data.
void readJson(JsonIn& in, DeviceDatabase& database) {
  in.required("schema", database.schema);
  in.required("version", database.version);
  in.required("families", database.families);
  in.required("devices", database.devices);
}

void writeJson(JsonOut& out, const DeviceDatabase& database) {
  out.put("schema", database.schema);
  out.put("version", database.version);
  out.put("families", database.families);
  out.put("devices", database.devices);
}

}  // namespace quarnel
