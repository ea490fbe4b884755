#pragma once
// The project templates of every pack, built-in and installed, in library
// order, with what could not be read. Built anew on each load from the
// packs' contents; a template of a later pack replaces one of the same id.

#include "boards/BoardDefinition.hpp"
#include "packs/BoardScanner.hpp"
#include "packs/PackLoader.hpp"
#include "creation/LoadedTemplate.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct TemplateLibrary {
  struct Problem {
    /// A pack that could not be loaded at all.
    struct PackFailed {
      std::filesystem::path location;
      PackLoader::Failure failure;
      friend bool operator==(const PackFailed&, const PackFailed&) = default;
    };
    /// A pack whose templates could not be read; none of them is taken.
    struct TemplateFailed {
      std::string packID;
      LoadedTemplate::Failure failure;
      friend bool operator==(const TemplateFailed&, const TemplateFailed&) = default;
    };
    std::variant<PackFailed, TemplateFailed> value;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  std::vector<LoadedTemplate> templates;
  std::vector<Problem> problems;

  /// Loads the built-in and installed packs and reads their templates.
  /// Never fails: every trouble becomes a problem.
  static TemplateLibrary load(const BoardScanner::Locations& locations);
  /// The same from packs loaded already, in load order.
  static TemplateLibrary build(const PackLoader::LoadedPacks& packs);

  /// The first template with exactly this id.
  const LoadedTemplate* templateWithID(std::string_view id) const;

  /// Of the given templates, in order, those the board can fill in: no
  /// missing use, and the board's family not among their unsupported ones.
  static std::vector<LoadedTemplate> available(const std::vector<LoadedTemplate>& templates,
                                               const BoardDefinition& board);

  friend bool operator==(const TemplateLibrary&, const TemplateLibrary&) = default;
};

}  // namespace quarnel
