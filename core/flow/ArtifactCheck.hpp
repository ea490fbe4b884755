#pragma once
// Whether a phase left its output whole. A tool that runs out of disk space
// can exit cleanly with its file missing or cut short, and the next phase
// would then fail with a parse error that hides the cause.

#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/BuildReport.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct ArtifactCheck {
  enum class Flaw { missing, empty, cutShort };

  /// The bytes free for us on the file system holding a path; nothing when
  /// that can't be asked.
  using FreeSpace = std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)>;
  static std::optional<std::uintmax_t> systemFreeSpace(const std::filesystem::path& path);
  /// Below this a build can't even write its small files: the disk is full.
  static constexpr std::uintmax_t fullBelow = 1024 * 1024;

  /// A yosys JSON netlist: one object whose brackets close, nothing after it.
  static std::optional<Flaw> netlist(std::string_view bytes);
  /// An icestorm .asc: a device line, every tile of its grid but the four
  /// corners, each tile's sixteen rows whole, a line feed at the end.
  static std::optional<Flaw> ice40Placement(std::string_view bytes);
  /// An icepack .bin: at least the size of the chip's configuration (by the
  /// .asc's device line when known) and ending with the wake-up command.
  static std::optional<Flaw> ice40Bitstream(std::string_view bytes, std::optional<std::string_view> asc);

  /// The file a phase writes (the netlist, the placement, the bitstream);
  /// nothing for a phase that writes none of them.
  static const std::string* output(const BuildPlan::Artifacts& artifacts, BuildReport::Phase phase);
  /// The flaw of the file the phase of an open-source plan writes (the
  /// netlist, the placement, the bitstream); nothing when it is whole or the
  /// phase writes nothing checked here.
  static std::optional<Flaw> check(const BuildPlan& plan, BuildReport::Phase phase,
                                   const std::filesystem::path& folder);

  /// The error of a flawed output, naming a full disk when `free` is short.
  static BuildDiagnostic diagnostic(Flaw flaw, const std::string& tool, const std::string& path,
                                    std::optional<std::uintmax_t> free);
  /// "The disk is full: only 12 KB are free …" for the run's refusal too.
  static std::string diskFullSentence(std::uintmax_t free);
};

}  // namespace quarnel
