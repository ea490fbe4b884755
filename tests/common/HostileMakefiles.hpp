#pragma once
// A Makefile within every limit of a single file that once took seconds
// of work to read: sixteen boards, and part variables whose values are a
// chain of sixteen-fold references a million long that expands to nothing.

#include <string>

namespace quarnel::test {

inline std::string referenceChainMakefile() {
  std::string text = "BOARD ?= b0\n";
  for (int board = 1; board <= 16; ++board) text += "ifeq ($(BOARD),b" + std::to_string(board) + ")\nX = 1\nendif\n";
  text += "A0 =\n";
  for (int level = 1; level <= 5; ++level) {
    text += "A" + std::to_string(level) + " =";
    for (int copy = 0; copy < 16; ++copy) text += "$(A" + std::to_string(level - 1) + ")";
    text += "\n";
  }
  for (const char* name : {"DEVICE", "PACKAGE", "PIN_DEF", "PCF", "PINS", "CONSTRAINTS"}) text += std::string(name) + " = $(A5)\n";
  return text + "all:\n\techo done\n";
}

}  // namespace quarnel::test
