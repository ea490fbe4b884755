/*
 * Answers the panel views' small questions with static functions that keep no state between calls:
 * which input is accepted, which file may open, and what text, tint or size to show. The text
 * functions go through ICU with the default locale and fall back to a plain form when ICU reports
 * an error. Usage bars combine these pieces, taking their percentage from the shared number
 * formatter and their reset sentence from the date helpers. Callers pass in the current time,
 * though the locale, the time zone and, for waveforms, the file system still affect results.
 */
#include "agent/AgentPanelRules.hpp"

#include "support/FileContainment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <tuple>
#include <sys/stat.h>
#include <unicode/calendar.h>
#include <unicode/currunit.h>
#include <unicode/datefmt.h>
#include <unicode/measunit.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/numberformatter.h>

namespace quarnel {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold in non-ASCII text.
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
  // The extension keeps its dot and is lowered first, so "TOP.SV" matches ".sv"; a file without an
  // extension gives an empty string and matches nothing.
  static constexpr std::array extensions{".v", ".sv", ".vh", ".svh"};
  return std::ranges::find(extensions, lowered(file.extension().string())) != extensions.end();
}

std::expected<std::filesystem::path, std::string> AgentPanelRules::waveformFile(std::string_view named,
                                                                                const std::filesystem::path& root) {
  const std::filesystem::path given(named);
  const auto path = given.is_absolute() ? given : root / given;
  std::error_code error;
  // Resolving symbolic links and ".." on both paths lets the containment check below compare real
  // locations: a link in the project that points outside it is refused. The second call overwrites
  // the error code, so failure is recognised by an empty path instead.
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

// ICU calls do nothing once the status holds a failure, so one check at the end covers the whole
// chain. The fallback prints the bare value, without unit, scaling or compact notation.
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
  // Written as a negated comparison so that NaN also yields no text.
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

// A share of 0.5 fills 28 of the 56 points; 0.01 truncates to 0 and is raised to 3 so that it
// stays visible. The checks before the cast keep NaN and oversized values out of the int
// conversion.
int AgentPanelRules::usageFillWidth(double share) {
  if (!(share > 0)) return 0;
  if (share > 1) return usageTrackWidth;
  return std::max(3, int(usageTrackWidth * share));
}

namespace {

UDate icuDate(Date date) { return UDate(std::chrono::duration<double, std::milli>(date.time_since_epoch()).count()); }

// The skeleton only names the wanted fields; the locale's pattern decides their order and
// separators, and "j" its 12- or 24-hour clock.
std::string formattedDate(const char16_t* skeleton, Date date) {
  UErrorCode status = U_ZERO_ERROR;
  const auto locale = icu::Locale::getDefault();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return iso8601(date);
  const auto pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return iso8601(date);
  icu::UnicodeString text;
  format.format(icuDate(date), text);
  std::string out;
  return text.toUTF8String(out);
}

// Era and year are compared too, since a day of the year recurs annually. On an ICU failure the
// answer is false, which makes the reset time carry its weekday.
bool sameLocalDay(Date a, Date b) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  if (U_FAILURE(status)) return false;
  const auto day = [&](Date date) {
    calendar->setTime(icuDate(date), status);
    return std::tuple(calendar->get(UCAL_ERA, status), calendar->get(UCAL_YEAR, status),
                      calendar->get(UCAL_DAY_OF_YEAR, status));
  };
  const auto first = day(a);
  return first == day(b) && U_SUCCESS(status);
}

}  // namespace

std::string AgentPanelRules::resetTimeText(Date resetsAt, Date now) {
  return formattedDate(sameLocalDay(resetsAt, now) ? u"jmm" : u"EEEjmm", resetsAt);
}

std::vector<AgentPanelRules::UsageBar> AgentPanelRules::usageBars(const std::optional<AgentUsageLimits>& held,
                                                                   Date now) {
  if (!held) return {};
  const auto limits = held->refreshed(now);
  const auto percentFormatter = icu::number::NumberFormatter::with()
                                    .unit(icu::MeasureUnit::getPercent())
                                    .scale(icu::number::Scale::powerOfTen(2))
                                    .precision(icu::number::Precision::integer());
  std::vector<UsageBar> bars;
  const auto add = [&](const std::optional<AgentUsageLimits::Window>& window, std::string title,
                       std::string_view limitName) {
    if (!window) return;
    UsageBar bar{.title = std::move(title), .share = window->utilization};
    // The rejected status belongs to the plan as a whole; the utilization test picks out the
    // window that is full.
    bar.limited = limits.status == "rejected" && window->utilization >= 1;
    // Tints follow the unrounded share, so 0.996 reads "100%" but is still orange.
    bar.tint = bar.limited || bar.share >= 1.0 ? UsageBar::Tint::red
               : bar.share >= 0.8             ? UsageBar::Tint::orange
                                              : UsageBar::Tint::accent;
    bar.percent = formatted(percentFormatter, window->utilization);
    bar.help = fmt::format("Claude\u2019s {}: {} used, as of Claude\u2019s last answer.", limitName, bar.percent);
    if (window->resetsAt) bar.help += fmt::format(" It resets {}.", resetTimeText(*window->resetsAt, now));
    bars.push_back(std::move(bar));
  };
  add(limits.session, "Session", "5-hour session limit");
  add(limits.week, "Week", "weekly limit");
  return bars;
}

std::int64_t AgentPanelRules::previewHeight(std::size_t lineCount) {
  // Ten lines give 188; the cap takes hold at 24 lines, where 426 becomes 420.
  return std::min<std::int64_t>(420, 17 * static_cast<std::int64_t>(lineCount) + 18);
}

}  // namespace quarnel
