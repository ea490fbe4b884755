#pragma once
// A text that copies share: a node's id, which every edge at the node
// names too, and a net's name, which every edge of the net carries.
// Synthesis makes cell and net names thousands of characters long, and a
// copy per edge made the graph of a large design many times the size of
// its netlist.

#include <fmt/format.h>

#include <compare>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quarnel {

class RTLName {
 public:
  RTLName() = default;
  RTLName(std::string text) : shared_(text.empty() ? nullptr : std::make_shared<const Shared>(std::move(text))) {}
  RTLName(std::string_view text) : RTLName(std::string(text)) {}
  RTLName(const char* text) : RTLName(std::string(text)) {}

  const std::string& str() const {
    static const std::string empty;
    return shared_ ? shared_->text : empty;
  }
  /// The text's hash, made once for all copies.
  std::size_t hash() const { return shared_ ? shared_->hash : std::hash<std::string_view>{}({}); }
  operator const std::string&() const { return str(); }
  std::string_view view() const { return str(); }
  bool empty() const { return !shared_; }
  std::size_t size() const { return str().size(); }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool starts_with(char c) const { return view().starts_with(c); }

  friend bool operator==(const RTLName& a, const RTLName& b) {
    return a.shared_ == b.shared_ || (a.hash() == b.hash() && a.view() == b.view());
  }
  friend std::strong_ordering operator<=>(const RTLName& a, const RTLName& b) {
    if (a.shared_ == b.shared_) return std::strong_ordering::equal;
    return a.view() <=> b.view();
  }
  friend bool operator==(const RTLName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const RTLName& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const RTLName& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const RTLName& a, std::string_view b) { return a.view() <=> b; }
  friend std::string operator+(const RTLName& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::ostream& operator<<(std::ostream& out, const RTLName& name) { return out << name.view(); }

 private:
  struct Shared {
    explicit Shared(std::string t) : text(std::move(t)), hash(std::hash<std::string>{}(text)) {}
    std::string text;
    std::size_t hash;
  };
  std::shared_ptr<const Shared> shared_;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::RTLName> {
  std::size_t operator()(const quarnel::RTLName& name) const noexcept { return name.hash(); }
};

template <>
struct fmt::formatter<quarnel::RTLName> : fmt::formatter<std::string_view> {
  auto format(const quarnel::RTLName& name, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(name.view(), context);
  }
};
