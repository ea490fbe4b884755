// Quarnel: a desktop development environment for FPGA designs.
#include "shell/Application.hpp"
#include "shell/CommandLine.hpp"
#include "support/AnswerWrite.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  // Answered before Qt looks for a platform, which would abort without a display.
  if (auto reply = quarnel::CommandLine::read(std::vector<std::string_view>(argv + 1, argv + argc))) {
    if (!quarnel::writeAnswer("Quarnel", reply->text, reply->toError ? stderr : stdout)) return 1;
    return reply->exitStatus;
  }
  if (!quarnel::Application::hasDisplay()) {
    std::fputs(quarnel::Application::noDisplaySentence().c_str(), stderr);
    return 1;
  }
  return quarnel::Application::run(argc, argv);
}
