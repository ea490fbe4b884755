#pragma once
// InUSEnglish for widgets too: Qt's default locale, which QLocale() and the
// views' numbers follow, is United States English while a test runs, and
// what it was afterwards, whichever test set it before.

#include "common/InUSEnglish.hpp"

#include <QLocale>

namespace quarnel::test {

class QtInUSEnglish : public InUSEnglish {
 protected:
  void SetUp() override {
    InUSEnglish::SetUp();
    saved_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    QLocale::setDefault(saved_);
    InUSEnglish::TearDown();
  }

 private:
  QLocale saved_;
};

}  // namespace quarnel::test
