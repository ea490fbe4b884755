#include "devices/BSDLSource.hpp"

#include "devices/DeviceEntry.hpp"
#include "support/TextCompare.hpp"

#include <cctype>
#include <string_view>

namespace quarnel {

namespace {

bool isURLCharacter(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

void readURL(JsonIn& in, std::string_view key, std::optional<std::string>& url) {
  in.optional(key, url);
  if (url && !isURLText(*url))
    in.fail(JsonError::Kind::dataCorrupted,
            "The value of \"" + std::string(key) + "\" is not a valid URL: \"" + *url + "\".");
}

}  // namespace

bool isURLText(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size() + 0 || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      i += 2;
    } else if (!isURLCharacter(text[i])) {
      return false;
    }
  }
  return true;
}

std::string_view urlScheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  return scheme;
}

std::optional<BSDLSource> BSDLSource::forDevice(const DeviceEntry& device,
                                                const std::optional<std::string>& package) {
  if (!device.bsdl) return std::nullopt;
  const auto& sources = *device.bsdl;
  if (package)
    for (const auto& source : sources)
      if (source.package && equalIgnoringASCIICase(*source.package, *package)) return source;
  for (const auto& source : sources)
    if (!source.package) return source;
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
