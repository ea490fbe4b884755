/*
 * Checks a handle whose copies refer to one stored object: identity is asked with isSameAs, while
 * == compares the contents. A fresh value equal to the old one gives back the old handle, so
 * identity can stand for "nothing changed". The last case stores an object whose destructor
 * reports its thread.
 */
#include "support/SharedValue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel {
namespace {

TEST(SharedValue, CopiesShareOneValueAndCompareByValue) {
  const SharedValue<std::vector<std::string>> a(std::vector<std::string>{"x", "y"});
  const auto copy = a;
  const SharedValue<std::vector<std::string>> equal(std::vector<std::string>{"x", "y"});
  const SharedValue<std::vector<std::string>> other(std::vector<std::string>{"x"});
  EXPECT_TRUE(copy.isSameAs(a));
  EXPECT_EQ(&copy.value(), &a.value());
  EXPECT_FALSE(equal.isSameAs(a));
  EXPECT_EQ(equal, a);
  EXPECT_NE(other, a);
  // A handle without a value differs from one that has a value, and equals another built from
  // nullopt.
  EXPECT_NE(SharedValue<std::vector<std::string>>(), a);
  EXPECT_EQ(SharedValue<std::vector<std::string>>(), SharedValue<std::vector<std::string>>(std::nullopt));
}

TEST(SharedValue, AnEqualFreshValueKeepsTheShownCopy) {
  const SharedValue<std::string> shown(std::string("tree"));
  EXPECT_TRUE(sharedUnlessEqual(shown, std::string("tree")).isSameAs(shown));
  const auto changed = sharedUnlessEqual(shown, std::string("tree 2"));
  EXPECT_FALSE(changed.isSameAs(shown));
  EXPECT_EQ(*changed, "tree 2");
  EXPECT_EQ(*sharedUnlessEqual(SharedValue<std::string>(), std::string("first")), "first");
}

// Tells which thread freed it.
struct Noted {
  explicit Noted(std::promise<std::thread::id>* freedOn) : freedOn(freedOn) {}
  // Taking the pointer leaves the moved-from object silent. Otherwise the temporary would fulfil
  // the promise first, and the second set_value would throw out of a destructor and end the
  // process.
  Noted(Noted&& other) noexcept : freedOn(std::exchange(other.freedOn, nullptr)) {}
  std::promise<std::thread::id>* freedOn;
  ~Noted() {
    if (freedOn) freedOn->set_value(std::this_thread::get_id());
  }
  friend bool operator==(const Noted&, const Noted&) = default;
};

// The thread that lets go of the last copy (the GUI thread, for a model's
// field) does not pay for freeing it.
TEST(SharedValue, TheLastCopyIsFreedOnAnotherThread) {
  std::promise<std::thread::id> freedOn;
  auto freed = freedOn.get_future();
  {
    SharedValue<Noted> value(Noted{&freedOn});
    const auto copy = value;
  }
  // Freeing happens elsewhere and perhaps later, so the wait has a limit; get alone would block
  // for good if the value were never freed.
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_NE(freed.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quarnel
