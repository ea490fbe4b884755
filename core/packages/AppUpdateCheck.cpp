/*
 * Fetches an update feed, reads its releases and picks the newest one above the running version.
 * check() runs the steps in order, and the first that fails ends it with its own kind of Failure.
 * parseAppcast() hands the text to expat, whose callbacks fill an AppcastReader: start() and
 * characters() gather the current element, end() stores it and closes an item into a release.
 * check() loads the feed through the Fetcher passed in, so parsing and choosing don't depend on
 * how the text was got.
 */
#include "packages/AppUpdateCheck.hpp"

#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "support/URLText.hpp"

#include <expat.h>

#include <memory>

namespace quarnel {

namespace {

// The reading of one appcast: each <item> gives a release from its
// sparkle:shortVersionString (element or enclosure attribute), else its
// sparkle:version, and its <link>, else the enclosure's url.
struct AppcastReader {
  std::vector<AppUpdateCheck::Release> releases;
  bool inItem = false;
  std::string element;
  std::string text;
  std::string shortVersion, version, link, enclosure;
  XML_Parser parser = nullptr;
  bool refused = false;

  // The parser is made without namespace handling, so names are compared as written, prefix
  // included: a feed using another prefix than "sparkle:" yields no versions.
  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reader = *static_cast<AppcastReader*>(data);
    const std::string_view tag = name;
    reader.text.clear();
    reader.element = tag;
    if (tag == "item") {
      reader.inItem = true;
      // Cleared so that a value missing from this item isn't taken from the one before.
      reader.shortVersion = reader.version = reader.link = reader.enclosure = {};
    } else if (tag == "enclosure" && reader.inItem) {
      // Attributes come as name, value, name, value, ending in null. A version attribute fills
      // only a gap, so an element read earlier wins; one read later overwrites it in end().
      for (int i = 0; attributes[i]; i += 2) {
        const std::string_view key = attributes[i];
        if (key == "url") reader.enclosure = attributes[i + 1];
        else if (key == "sparkle:shortVersionString" && reader.shortVersion.empty()) reader.shortVersion = attributes[i + 1];
        else if (key == "sparkle:version" && reader.version.empty()) reader.version = attributes[i + 1];
      }
    }
  }
  static void end(void* data, const XML_Char* name) {
    auto& reader = *static_cast<AppcastReader*>(data);
    const std::string_view tag = name;
    // Skips the channel's own elements, such as its title or link.
    if (!reader.inItem) return;
    const auto trimmed = [&] {
      const auto first = reader.text.find_first_not_of(" \t\r\n");
      // For "\n 2.4 \n" the first kept index is 2 and the last is 4, so substr(2, 3) gives "2.4".
      // Blank text is caught before, as npos can't serve as a start.
      return first == std::string::npos ? std::string() : reader.text.substr(first, reader.text.find_last_not_of(" \t\r\n") - first + 1);
    };
    if (tag == "sparkle:shortVersionString") reader.shortVersion = trimmed();
    else if (tag == "sparkle:version") reader.version = trimmed();
    else if (tag == "link") reader.link = trimmed();
    else if (tag == "item") {
      reader.inItem = false;
      // A short version "2.4" is taken over a version "310"; an item with neither gives no
      // release.
      const auto& chosen = reader.shortVersion.empty() ? reader.version : reader.shortVersion;
      if (!chosen.empty()) reader.releases.push_back({chosen, reader.link.empty() ? reader.enclosure : reader.link});
    }
    reader.text.clear();
  }
  // expat may deliver one text in several pieces, so they are appended.
  static void characters(void* data, const XML_Char* s, int length) {
    static_cast<AppcastReader*>(data)->text.append(s, std::size_t(length));
  }
  // A feed has no business declaring a document type: no entities at all.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& reader = *static_cast<AppcastReader*>(data);
    reader.refused = true;
    XML_StopParser(reader.parser, XML_FALSE);
  }
};

}  // namespace

std::string AppUpdateCheck::Failure::NotHTTPS::message() const {
  return "The update feed " + url + " isn't an https address, so it wasn't asked.";
}
std::string AppUpdateCheck::Failure::Fetch::message() const { return "The update feed couldn't be loaded: " + text; }
std::string AppUpdateCheck::Failure::Malformed::message() const { return "The update feed couldn't be read: " + text; }
std::string AppUpdateCheck::Failure::message() const { return messageOf(value); }

std::expected<std::vector<AppUpdateCheck::Release>, AppUpdateCheck::Failure> AppUpdateCheck::parseAppcast(
    std::string_view xml) {
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                                           &XML_ParserFree);
  if (!parser) return std::unexpected(Failure{Failure::Malformed{"expat couldn't start"}});
  AppcastReader reader;
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), &AppcastReader::start, &AppcastReader::end);
  XML_SetCharacterDataHandler(parser.get(), &AppcastReader::characters);
  XML_SetStartDoctypeDeclHandler(parser.get(), &AppcastReader::doctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The whole text goes in one call marked as final, so a feed cut short is an error rather than a
  // shorter list.
  const auto status = XML_Parse(parser.get(), xml.data(), int(xml.size()), XML_TRUE);
  // Tested before status, because stopping the parser also makes XML_Parse fail, and its general
  // error would hide this reason.
  if (reader.refused) return std::unexpected(Failure{Failure::Malformed{"it declares a document type"}});
  if (status != XML_STATUS_OK)
    return std::unexpected(Failure{Failure::Malformed{XML_ErrorString(XML_GetErrorCode(parser.get()))}});
  return std::move(reader.releases);
}

std::expected<std::string, DocumentFetch::Failure> AppUpdateCheck::fetchFeed(const std::string& url,
                                                                            std::stop_token stop) {
  return DocumentFetch::fetch({.url = url, .timeout = std::chrono::seconds(30), .limit = 4 * 1024 * 1024, .httpsOnly = true},
                              stop);
}

std::expected<std::optional<AppUpdateCheck::Release>, AppUpdateCheck::Failure> AppUpdateCheck::check(
    const std::string& feedURL, std::string_view running, const Fetcher& fetch, std::stop_token stop) {
  if (urlScheme(feedURL) != "https") return std::unexpected(Failure{Failure::NotHTTPS{feedURL}});
  auto body = fetch(feedURL, stop);
  if (!body) return std::unexpected(Failure{Failure::Fetch{body.error().text}});
  auto releases = parseAppcast(*body);
  if (!releases) return std::unexpected(releases.error());
  const Release* newest = nullptr;
  // The feed may be in any order; among equal versions the first listed stays. newest points into
  // releases, hence the copy returned below.
  for (const auto& release : *releases)
    if (!newest || numericCompare(release.version, newest->version) > 0) newest = &release;
  // A feed without releases also ends here, as no update and not as a failure.
  if (!newest || numericCompare(newest->version, running) <= 0) return std::optional<Release>{};
  return std::optional(*newest);
}

}  // namespace quarnel
