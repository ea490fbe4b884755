#pragma once

#include "design/ModuleIndex.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// The design signals that an instrumented build hands over to the host,
/// which then drives them over JTAG.
struct VirtualInputSettings {
  /// One driven signal.
  struct Input {
    std::string path;  ///< from the top module; a top-module signal has no dot
    /// Held until written and returned to after a pulse; absent: the
    /// declaration's initial value, or 0.
    std::optional<std::uint64_t> defaultValue;
    friend bool operator==(const Input&, const Input&) = default;
  };

  bool enabled = false;
  std::vector<Input> inputs;  ///< the order fixes the bit layout of the build
  std::optional<std::string> clock;  ///< absent: chosen from the top module and board

  friend bool operator==(const VirtualInputSettings&, const VirtualInputSettings&) = default;

  /// Limits of the virtual-input register.
  static constexpr std::int64_t maxInputBits = 64;
  static constexpr std::int64_t maxTotalBits = 256;

  /// Why virtual inputs can't be built in as set.
  struct Issue {
    struct UnknownSignal {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnknownSignal&, const UnknownSignal&) = default;
    };
    struct MemorySignal {
      std::string path;
      std::string message() const;
      friend bool operator==(const MemorySignal&, const MemorySignal&) = default;
    };
    struct UnknownWidth {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnknownWidth&, const UnknownWidth&) = default;
    };
    struct TopLevelPort {
      std::string path;
      std::string message() const;
      friend bool operator==(const TopLevelPort&, const TopLevelPort&) = default;
    };
    struct Duplicate {
      std::string path;
      std::string message() const;
      friend bool operator==(const Duplicate&, const Duplicate&) = default;
    };
    struct InputTooWide {
      std::string path;
      std::int64_t bits = 0;
      std::int64_t max = 0;
      std::string message() const;
      friend bool operator==(const InputTooWide&, const InputTooWide&) = default;
    };
    struct TooManyBits {
      std::int64_t total = 0;
      std::int64_t max = 0;
      std::string message() const;
      friend bool operator==(const TooManyBits&, const TooManyBits&) = default;
    };
    struct DefaultTooWide {
      std::string path;
      std::int64_t bits = 0;
      std::string message() const;
      friend bool operator==(const DefaultTooWide&, const DefaultTooWide&) = default;
    };
    struct UnknownClock {
      std::string clock;
      std::string message() const;
      friend bool operator==(const UnknownClock&, const UnknownClock&) = default;
    };
    struct NotAvailable {
      std::string family;
      std::string message() const;
      friend bool operator==(const NotAvailable&, const NotAvailable&) = default;
    };
    struct VendorToolFamily {
      std::string family;
      std::string message() const;
      friend bool operator==(const VendorToolFamily&, const VendorToolFamily&) = default;
    };
    struct NoInputs {
      std::string message() const;
      friend bool operator==(const NoInputs&, const NoInputs&) = default;
    };
    struct NoClock {
      std::string message() const;
      friend bool operator==(const NoClock&, const NoClock&) = default;
    };
    struct UnsafeName {
      std::string name;
      std::string message() const;
      friend bool operator==(const UnsafeName&, const UnsafeName&) = default;
    };
    std::variant<UnknownSignal, MemorySignal, UnknownWidth, TopLevelPort, Duplicate, InputTooWide, TooManyBits, DefaultTooWide, UnknownClock, NotAvailable, VendorToolFamily, NoInputs, NoClock, UnsafeName>
        value;
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// An input with the design signal its path names, if any.
  struct SignalPair {
    Input input;
    std::optional<ModuleIndex::DesignSignal> signal;
    friend bool operator==(const SignalPair&, const SignalPair&) = default;
  };

  /// What a typed default value amounts to.
  struct DefaultCheck {
    enum class Kind { noValue, value, notANumber, tooWide };
    Kind kind = Kind::noValue;
    std::uint64_t value = 0;
    std::int64_t width = 0;  ///< for `tooWide`
    friend bool operator==(const DefaultCheck&, const DefaultCheck&) = default;
  };

  static std::vector<SignalPair> signalIndex(const ModuleIndex& index, const std::string& top,
                                             const std::vector<Input>& inputs);
  /// The value with which `text` initialises or assigns `name`, as a plain
  /// decimal or a based Verilog literal; none when it doesn't or won't fit.
  static std::optional<std::uint64_t> findSignal(std::string_view text, std::string_view name);
  /// A typed value: "0x", "0b", "0o" prefixes or a Verilog literal.
  static std::optional<std::uint64_t> parseValue(std::string_view text);
  static DefaultCheck checkDefault(std::string_view text, std::optional<std::int64_t> width);
};

bool containsVirtualInput(const std::vector<VirtualInputSettings::Input>& inputs, std::string_view path);
void removeVirtualInput(std::vector<VirtualInputSettings::Input>& inputs, std::string_view path);

void readJson(JsonIn& in, VirtualInputSettings::Input& input);
void writeJson(JsonOut& out, const VirtualInputSettings::Input& input);
void readJson(JsonIn& in, VirtualInputSettings& settings);
void writeJson(JsonOut& out, const VirtualInputSettings& settings);

}  // namespace quarnel
