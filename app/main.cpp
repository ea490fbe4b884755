// Quarnel: a desktop development environment for FPGA designs.
#include "shell/Application.hpp"

#include <cstdio>

int main(int argc, char** argv) {
  // Asked before Qt looks for a platform, which would abort without a display.
  if (!quarnel::Application::hasDisplay()) {
    std::fputs(quarnel::Application::noDisplaySentence(), stderr);
    return 1;
  }
  return quarnel::Application::run(argc, argv);
}
