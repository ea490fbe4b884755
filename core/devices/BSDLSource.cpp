/*
 * Chooses which description file serves a device in a given package, and carries the record of
 * such a file from and to JSON. Both URL fields are checked while reading, so a bad text fails
 * there with its key and value in the message.
 */
#include "devices/BSDLSource.hpp"

#include "devices/DeviceEntry.hpp"
#include "support/TextCompare.hpp"

#include <cctype>
#include <string_view>

namespace quarnel {

namespace {

void readURL(JsonIn& in, std::string_view key, std::optional<std::string>& url) {
  in.optional(key, url);
  if (url && !isURLText(*url))
    in.fail(JsonError::Kind::dataCorrupted,
            "The value of \"" + std::string(key) + "\" is not a valid URL: \"" + *url + "\".");
}

}  // namespace

std::optional<BSDLSource> BSDLSource::forDevice(const DeviceEntry& device,
                                                const std::optional<std::string>& package) {
  if (!device.bsdl) return std::nullopt;
  const auto& sources = *device.bsdl;
  // A source naming the package wins over a general one wherever it stands in the list, which is
  // why the list is walked twice.
  if (package)
    for (const auto& source : sources)
      if (source.package && equalIgnoringASCIICase(*source.package, *package)) return source;
  for (const auto& source : sources)
    if (!source.package) return source;
  // A single source is used even if it names another package. With several, all for other
  // packages, there is no choice to make.
  if (sources.size() == 1) return sources.front();
  return std::nullopt;
}

void readJson(JsonIn& in, BSDLSource& s) {
  in.optional("package", s.package);
  in.required("entity", s.entity);
  readURL(in, "url", s.url);
  in.optional("vivadoPath", s.vivadoPath);
  in.required("sha256", s.sha256);
  in.required("size", s.size);
  in.required("vendor", s.vendor);
  readURL(in, "page", s.page);
  in.optional("scanOrder", s.scanOrder);
}

void writeJson(JsonOut& out, const BSDLSource& s) {
  out.put("package", s.package);
  out.put("entity", s.entity);
  out.put("url", s.url);
  out.put("vivadoPath", s.vivadoPath);
  out.put("sha256", s.sha256);
  out.put("size", s.size);
  out.put("vendor", s.vendor);
  out.put("page", s.page);
  out.put("scanOrder", s.scanOrder);
}

}  // namespace quarnel
