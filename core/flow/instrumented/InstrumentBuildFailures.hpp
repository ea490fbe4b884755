#pragma once
// The failure cases the analyzer's and the virtual inputs' builds share:
// settings with issues, no top module, and a wrapper that can't be made.
// `Words` gives the instrument's issue type and the words its sentences
// start with.

#include "instruments/LAWrapper.hpp"
#include "support/QuotedName.hpp"

#include <string>
#include <vector>

namespace quarnel {

template <class Words>
struct InstrumentBuildFailures {
  struct Issues {
    std::vector<typename Words::Issue> issues;
    std::string message() const {
      std::string sentences;
      for (const auto& issue : issues) sentences += (sentences.empty() ? "" : " ") + issue.message();
      // Appended to a named string: g++ 12 misreads the bounds of `std::string(...) + " "` where it inlines it.
      std::string text(Words::refusal);
      text += ' ';
      text += sentences;
      return text;
    }
    friend bool operator==(const Issues&, const Issues&) = default;
  };
  struct NoTop {
    std::string top;
    std::string message() const {
      std::string text(Words::needsTop);
      text += " the top module " + quotedName(top) + " in the sources.";
      return text;
    }
    friend bool operator==(const NoTop&, const NoTop&) = default;
  };
  struct Wrapper {
    LAWrapper::Failure failure;
    std::string message() const { return Words::wrapperMessage(failure); }
    friend bool operator==(const Wrapper&, const Wrapper&) = default;
  };
};

}  // namespace quarnel
