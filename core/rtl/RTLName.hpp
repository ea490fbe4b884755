#pragma once
// A text that copies share: a node's id, which every edge at the node
// names too, the node's name within it, and a net's name, which every edge
// of the net carries. Synthesis makes cell and net names thousands of
// characters long, and a copy per edge made the graph of a large design
// many times the size of its netlist.

#include <fmt/format.h>

#include <atomic>
#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

class RTLNameArena;

class RTLName {
 public:
  RTLName() = default;
  RTLName(std::string text) : shared_(text.empty() ? nullptr : owned(std::move(text))) {}
  RTLName(std::string_view text) : RTLName(std::string(text)) {}
  RTLName(const char* text) : RTLName(std::string(text)) {}

  /// What a person reads of a name: the part given in the source, before
  /// the first `$`, then synthesis's last generated piece, so
  /// "u_mul.$abc$12$auto$alumacc.cc:485:replace_alu$567.BB" reads
  /// "u_mul.$567.BB". A name without generated pieces is left whole.
  static std::string readable(std::string_view text) {
    const auto [head, tail] = readableParts(text);
    return std::string(head).append(tail);
  }
  /// The two pieces `readable` joins, the second empty for a whole name.
  static std::pair<std::string_view, std::string_view> readableParts(std::string_view text) {
    // Most names of a large design have no `$`: one pass finds that.
    const auto first = text.find('$');
    const auto last = first == std::string_view::npos ? first : text.rfind('$');
    if (first == last) return {text, {}};
    return {text.substr(0, first), text.substr(last)};
  }

  /// The text from `start` on, sharing this one's.
  RTLName suffix(std::size_t start) const {
    RTLName part;
    if (start >= size()) return part;
    part.shared_ = shared_;
    part.start_ = start_ + start;
    return part;
  }

  std::string_view view() const { return shared_ ? shared_->text.substr(start_) : std::string_view(); }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }
  /// The text's hash. A whole text's is made once for all its copies, on
  /// first use: most names (of nets, of nodes within their ids) are never
  /// looked up.
  std::size_t hash() const {
    if (!shared_ || start_ != 0) return hashOf(view());
    std::size_t h = shared_->hash.load(std::memory_order_relaxed);
    if (h == Text::unknown) {
      h = hashOf(view());
      shared_->hash.store(h, std::memory_order_relaxed);
    }
    return h;
  }
  bool empty() const { return view().empty(); }
  std::size_t size() const { return view().size(); }
  char front() const { return view().front(); }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool starts_with(char c) const { return view().starts_with(c); }

  friend bool operator==(const RTLName& a, const RTLName& b) {
    return (a.shared_ == b.shared_ && a.start_ == b.start_) || a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const RTLName& a, const RTLName& b) {
    if (a.shared_ == b.shared_ && a.start_ == b.start_) return std::strong_ordering::equal;
    return a.view() <=> b.view();
  }
  friend bool operator==(const RTLName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const RTLName& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const RTLName& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const RTLName& a, std::string_view b) { return a.view() <=> b; }
  friend std::string operator+(const RTLName& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::ostream& operator<<(std::ostream& out, const RTLName& name) { return out << name.view(); }

 private:
  friend class RTLNameArena;

  /// Never `Text::unknown`.
  static std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text) | 1; }

  /// The characters lie elsewhere: in a string of the name's own or in an
  /// arena's block, which the name's pointer shares.
  struct Text {
    static constexpr std::size_t unknown = 0;
    std::string_view text;
    /// Threads that share the text may each make it: they make the same.
    mutable std::atomic<std::size_t> hash{unknown};
  };
  struct Owned {
    explicit Owned(std::string t) : storage(std::move(t)), text{storage} {}
    std::string storage;
    Text text;
  };
  static std::shared_ptr<const Text> owned(std::string text) {
    auto made = std::make_shared<const Owned>(std::move(text));
    return std::shared_ptr<const Text>(made, &made->text);
  }
  explicit RTLName(std::shared_ptr<const Text> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<const Text> shared_;
  std::size_t start_ = 0;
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
