#include "tools/ReadOnlyView.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Form = ReadOnlyView::Form;
using Probe = ReadOnlyView::Probe;

// A probe whose rehearsals answer in turn from `answers`, none once they
// are used up, counting the tries.
struct Scripted {
  explicit Scripted(std::vector<Form> answers) : answers(std::move(answers)) {}
  Probe probe(int tries) {
    return Probe([this] { return tries_ < int(answers.size()) ? answers[std::size_t(tries_++)] : (++tries_, Form::none); },
                 tries, 10s);
  }
  int tries() const { return tries_; }
  std::vector<Form> answers;

 private:
  int tries_ = 0;
};

// One failed rehearsal (a transient ENOMEM, a full namespace limit) leaves
// no later run without the sandbox: the probe tries again once its
// spacing, doubled after each try, has passed, and never more often than
// it may; a form found holds without another try.
TEST(ReadOnlyViewProbe, AFailedProbeIsTriedAgainSpacedOutAndAFoundFormHolds) {
  Scripted rehearsals({Form::none, Form::none, Form::userNamespace});
  auto probe = rehearsals.probe(5);
  const Probe::Clock::time_point start{};
  EXPECT_EQ(probe.form(start), Form::none);
  EXPECT_EQ(probe.form(start + 9s), Form::none) << "before the spacing has passed";
  EXPECT_EQ(rehearsals.tries(), 1);
  EXPECT_EQ(probe.form(start + 10s), Form::none);
  EXPECT_EQ(rehearsals.tries(), 2);
  EXPECT_EQ(probe.form(start + 29s), Form::none) << "the second spacing is twice the first";
  EXPECT_EQ(rehearsals.tries(), 2);
  EXPECT_EQ(probe.form(start + 30s), Form::userNamespace);
  EXPECT_EQ(probe.form(start + 3600s), Form::userNamespace);
  EXPECT_EQ(rehearsals.tries(), 3);
}

TEST(ReadOnlyViewProbe, GivesUpAfterItsTries) {
  Scripted rehearsals({});
  auto probe = rehearsals.probe(3);
  for (int hour = 0; hour < 10; ++hour) EXPECT_EQ(probe.form(Probe::Clock::time_point{} + hour * 1h), Form::none);
  EXPECT_EQ(rehearsals.tries(), 3);
}

}  // namespace
}  // namespace quarnel
