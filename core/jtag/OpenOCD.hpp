#pragma once
// Everything the system says to an openocd child and reads back from it:
// the session's command line, the start-problem classifier, the start
// output's Tcl port and IDCODE, the Tcl request wrapper, reply framing and
// checking, the irscan/drscan texts with their replies, and the command
// lines that load a bitstream through a JTAG probe. Every value from a
// project, a board or a device reaches openocd quoted.

#include "devices/BSDL.hpp"
#include "jtag/JTAGProbe.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct OpenOCD {
  /// The name every command uses for the tap the session declares.
  static constexpr std::string_view tapName = "quarnel.tap";

  /// Why an openocd start ended before it was ready.
  struct StartProblem {
    struct Other {
      std::string text;
      friend bool operator==(const Other&, const Other&) = default;
    };
    struct NoProbe { friend bool operator==(NoProbe, NoProbe) = default; };
    struct ProbeBusy { friend bool operator==(ProbeBusy, ProbeBusy) = default; };
    struct NoChain { friend bool operator==(NoChain, NoChain) = default; };
    struct AdapterUnreachable { friend bool operator==(AdapterUnreachable, AdapterUnreachable) = default; };
    struct PortInUse { friend bool operator==(PortInUse, PortInUse) = default; };
    std::variant<Other, NoProbe, ProbeBusy, NoChain, AdapterUnreachable, PortInUse> value;
    /// The plain description: `noChain`, `other("text")`.
    std::string text() const;
    friend bool operator==(const StartProblem&, const StartProblem&) = default;
  };

  struct ScanFailure {
    enum class Kind { noOpcode, badOpcode, badReply };
    Kind kind = Kind::badReply;
    std::string text;
    std::string message() const;
    friend bool operator==(const ScanFailure&, const ScanFailure&) = default;
  };

  struct CommandFailure {
    std::string message;
    friend bool operator==(const CommandFailure&, const CommandFailure&) = default;
  };

  /// The bytes received after the last complete reply.
  struct ReplyBuffer {
    std::string pending;
    /// Adds `bytes` and gives the replies they complete, oldest first.
    std::vector<std::string> append(std::string_view bytes);
    friend bool operator==(const ReplyBuffer&, const ReplyBuffer&) = default;
  };

  struct SessionArguments {
    std::vector<std::string> arguments;
    std::int64_t tclPort = 0;
    friend bool operator==(const SessionArguments&, const SessionArguments&) = default;
  };

  struct Sampling {
    std::string irscan;
    std::string drscan;
    std::vector<std::int64_t> widths;
    friend bool operator==(const Sampling&, const Sampling&) = default;
  };

  /// A text as one Tcl word that Tcl reads back unchanged: every character
  /// that means something to Tcl is escaped with a backslash, so braces,
  /// backslashes, brackets and semicolons stay data.
  static std::string quoted(std::string_view text);

  static SessionArguments sessionCommands(const std::vector<std::string>& adapterCommands,
                                          std::int64_t irLength, std::int64_t tclPort);
  static StartProblem startProblem(const std::vector<std::string>& lines);
  static std::optional<std::uint32_t> parseScanOutput(std::string_view text);
  static std::optional<std::int64_t> tclPort(std::string_view line);
  /// The request bytes of one command: its code and result come back as one
  /// two-word list, framed by 0x1A.
  static std::string tclCommand(std::string_view command);
  static std::vector<std::string> tclWords(std::string_view text);
  static std::expected<std::string, CommandFailure> checkReply(std::string_view reply);

  static std::expected<std::string, ScanFailure> irscanCommand(std::string_view opcode);
  static std::vector<std::int64_t> scanFields(std::int64_t total, std::optional<std::int64_t> chunk);
  static std::string drscanZerosCommand(const std::vector<std::int64_t>& fields);
  static std::string drscanCommand(const std::vector<std::uint8_t>& bytes, std::int64_t bitCount);
  static std::expected<std::vector<bool>, ScanFailure> parseHexReply(
      std::string_view reply, const std::vector<std::int64_t>& widths);
  static std::expected<std::vector<std::uint8_t>, ScanFailure> replyBits(std::string_view reply,
                                                                         std::int64_t bitCount);
  /// "irscan quarnel.tap 0x" and the instruction in lower-case hex without
  /// leading zeros.
  static std::string irscanInstruction(std::uint32_t instruction);
  /// Several commands in one round trip: "list [a] [b] ...".
  static std::string listCommand(const std::vector<std::string>& commands);
  static std::expected<Sampling, ScanFailure> sampleOpcode(const BSDL& bsdl,
                                                           std::optional<std::int64_t> chunk);

  /// What the installed openocd accepts where versions and builds differ.
  struct Dialect {
    /// Up to 0.12 a pld device is named by its index ("pld load 0") and the
    /// CMSIS-DAP options are the "cmsis_dap_…" commands.
    bool numberedPLDs = false;
    /// Debian builds openocd without the jtag_vpi driver.
    bool hasJTAGVPI = true;
    friend bool operator==(const Dialect&, const Dialect&) = default;
  };

  /// The dialect from what openocd prints for `-c "adapter list" -c shutdown`
  /// (its banner with "Open On-Chip Debugger 0.12.0", then the numbered
  /// drivers). Development builds after a release ("0.12.0+dev") take the
  /// later spellings; the newest dialect when no version is found, and
  /// every driver when no list is there.
  static Dialect dialectFromVersion(std::string_view text);
  /// Asks the installed openocd (once per executable); none when it can't
  /// be run.
  static std::optional<Dialect> detectDialect(const std::filesystem::path& executable);

  /// Commands that select and configure the probe's adapter. An FTDI
  /// probe is pinned to a USB location when one is given (even empty),
  /// else to a non-empty serial; a CMSIS-DAP probe only to a serial; a
  /// jtag_vpi probe to its host and port, with no speed.
  static std::vector<std::string> adapterCommands(const JTAGProbe& probe, const std::optional<std::string>& usbLocation,
                                                  const std::optional<std::string>& serial, const Dialect& dialect);
  /// The one-shot chain scan: adapter, fixed set-up, "init", "shutdown".
  static std::vector<std::string> commandLineArguments(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                                       const Dialect& dialect);

  /// The configuration file that declares a family's chip and the pld
  /// device that loads it.
  struct PLDTarget {
    std::string configFile;
    std::string pldName;
    friend bool operator==(const PLDTarget&, const PLDTarget&) = default;
  };
  /// By chip family key: only "xilinx7" is loaded through openocd.
  static const std::map<std::string, PLDTarget, std::less<>>& programmingTargets();
  /// The adapter and fixed set-up, "-f" and the target configuration,
  /// then "init", the pld load of the bitstream and "shutdown".
  static std::vector<std::string> programmingArguments(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                                       const std::string& targetConfig, const std::string& pldDevice,
                                                       const std::string& bitstreamPath, const Dialect& dialect);

  /// ceil(n / 8) bytes with flag i in bit i mod 8 of byte i div 8.
  static std::vector<std::uint8_t> packBits(const std::vector<bool>& bits);
};

}  // namespace quarnel
