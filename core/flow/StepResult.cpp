#include "flow/StepResult.hpp"

#include <cstring>
#include <string>

namespace quarnel {

std::string StepResult::endingText(std::string_view program, const Termination& termination) {
  if (const auto* signaled = std::get_if<Signaled>(&termination)) {
    std::string text = std::string(program) + " was terminated by signal " + std::to_string(signaled->signal);
    // The short name, as kill -l gives it, is the one in every language.
    if (const char* name = sigabbrev_np(signaled->signal)) text += " (SIG" + std::string(name) + ")";
    return text + ".";
  }
  return std::string(program) + " ended with exit status " + std::to_string(std::get<Exited>(termination).code) + ".";
}

}  // namespace quarnel
