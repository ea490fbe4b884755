#pragma once
// A fixture for texts in the user's locale: ICU's default locale is United
// States English while a test runs, and what it was afterwards.

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace quarnel::test {

/// Numbers and dates in the user's locale read as in the United States.
class InUSEnglish : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }
  icu::Locale saved_;
};

}  // namespace quarnel::test
