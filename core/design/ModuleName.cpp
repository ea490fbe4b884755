#include "design/ModuleName.hpp"

#include "design/VerilogLexer.hpp"

namespace quarnel {

bool isPlainIdentifier(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool isValidModuleName(std::string_view name) {
  return isPlainIdentifier(name) && !VerilogLexer::reservedWords().contains(name) &&
         !VerilogLexer::dataTypeWords().contains(name);
}

}  // namespace quarnel
