#include "agent/AgentPanelRules.hpp"

#include "support/FileContainment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <sys/stat.h>
#include <unicode/currunit.h>
#include <unicode/numberformatter.h>

namespace quarnel {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool AgentPanelRules::canSend(bool ready, std::string_view draft, std::size_t attachmentCount) {
  if (!ready) return false;
  const bool hasText = std::ranges::any_of(draft, [](unsigned char c) { return !std::isspace(c); });
  return hasText || attachmentCount > 0;
}

std::string_view AgentPanelRules::promptTitle(bool hasTurns) {
  return hasTurns ? "Follow up with Claude" : "Ask Claude about this project";
}

bool AgentPanelRules::opensLink(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const auto scheme = lowered(url.substr(0, colon));
  return (scheme == "http" || scheme == "https") && url.substr(colon).starts_with("://");
}

bool AgentPanelRules::canAddToProject(const std::filesystem::path& file, bool isFolder, bool isInsideProject) {
  if (isInsideProject) return false;
  if (isFolder) return true;
  static constexpr std::array extensions{".v", ".sv", ".vh", ".svh"};
  return std::ranges::find(extensions, lowered(file.extension().string())) != extensions.end();
}

std::expected<std::filesystem::path, std::string> AgentPanelRules::waveformFile(std::string_view named,
                                                                                const std::filesystem::path& root) {
  const std::filesystem::path given(named);
  const auto path = given.is_absolute() ? given : root / given;
  std::error_code error;
  const auto resolved = std::filesystem::canonical(path, error);
  const auto base = std::filesystem::canonical(root, error);
  const auto notice = [&](std::string_view why) {
    return std::unexpected(fmt::format("The waveform \u201C{}\u201D can't be opened: {}", named, why));
  };
  if (resolved.empty() || base.empty()) return notice("the file doesn't exist.");
  if (!relativeInside(resolved, base)) return notice("it isn't inside the project folder.");
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return notice("it isn't a regular file.");
  return resolved;
}

namespace {

template <class Formatter>
std::string formatted(const Formatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  const auto number = formatter.locale(icu::Locale::getDefault()).formatDouble(value, status);
  number.toString(status).toUTF8String(out);
  return U_FAILURE(status) ? fmt::format("{}", value) : out;
}

}  // namespace

std::optional<std::string> AgentPanelRules::costText(double usd) {
  if (!(usd > 0)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::CurrencyUnit dollars(u"USD", status);
  const auto formatter = icu::number::NumberFormatter::with().unit(dollars);
  return "\u2248 " + formatted(formatter, usd);
}

std::string AgentPanelRules::contextText(std::int64_t tokens) {
  const auto formatter = icu::number::NumberFormatter::with().notation(icu::number::Notation::compactShort());
  return formatted(formatter, double(tokens)) + " tokens in context";
}

std::int64_t AgentPanelRules::previewHeight(std::size_t lineCount) {
  return std::min<std::int64_t>(420, 17 * static_cast<std::int64_t>(lineCount) + 18);
}

}  // namespace quarnel
