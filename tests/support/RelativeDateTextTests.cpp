/*
 * Checks the wording of a time relative to a given now, in English and in German. The language
 * comes from ICU's default locale, which the test switches and then restores.
 */
#include "support/RelativeDateText.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <vector>

namespace quarnel {
namespace {

TEST(RelativeDateText, WordsInTheUsersLocale) {
  UErrorCode status = U_ZERO_ERROR;
  // The default locale is the process's: later tests in it expect theirs back.
  const icu::Locale saved = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  const Date now = dateFromReferenceSeconds(800'000'000);
  // The largest unit that fits sets the words: 30 hours are about one day, so "yesterday", and 800
  // days are about 2.2 years, so "2 years ago".
  const std::vector<std::pair<std::chrono::seconds, std::string>> cases{
      {std::chrono::seconds(-30), "30 seconds ago"}, {std::chrono::minutes(-5), "5 minutes ago"},
      {std::chrono::hours(-3), "3 hours ago"},       {std::chrono::hours(-30), "yesterday"},
      {std::chrono::days(-9), "last week"},         {std::chrono::days(-800), "2 years ago"},
      {std::chrono::minutes(2), "in 2 minutes"}};
  for (const auto& [offset, text] : cases) EXPECT_EQ(relativeDateText(now + offset, now), text);
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  EXPECT_EQ(relativeDateText(now - std::chrono::hours(3), now), "vor 3 Stunden");
  icu::Locale::setDefault(saved, status);
}

}  // namespace
}  // namespace quarnel
