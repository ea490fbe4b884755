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
      return std::string(Words::refusal) + " " + sentences;
    }
    friend bool operator==(const Issues&, const Issues&) = default;
  };
  struct NoTop {
    std::string top;
    std::string message() const { return std::string(Words::needsTop) + " the top module " + quotedName(top) + " in the sources."; }
    friend bool operator==(const NoTop&, const NoTop&) = default;
  };
  struct Wrapper {
    LAWrapper::Failure failure;
    std::string message() const { return Words::wrapperMessage(failure); }
    friend bool operator==(const Wrapper&, const Wrapper&) = default;
  };
};

}  // namespace quarnel
