#pragma once
// The instance tree below the design's top module, computed from the module
// index, with the top's choice, the unused trees and the design's issues.

#include "design/ModuleIndex.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct DesignHierarchy {
  using Path = std::filesystem::path;

  struct Node {
    struct Module {
      Path file;
      std::int64_t line = 1;
      friend bool operator==(const Module&, const Module&) = default;
    };
    struct Encrypted {
      Path file;
      friend bool operator==(const Encrypted&, const Encrypted&) = default;
    };
    struct Primitive {
      friend bool operator==(const Primitive&, const Primitive&) = default;
    };
    struct Missing {
      friend bool operator==(const Missing&, const Missing&) = default;
    };
    struct Recursive {
      friend bool operator==(const Recursive&, const Recursive&) = default;
    };
    using Kind = std::variant<Module, Encrypted, Primitive, Missing, Recursive>;

    std::string id;  ///< "top/u_cpu#0/u_alu#2", "unused:spare"
    std::optional<std::string> instanceName;
    std::string type;
    Kind kind = Missing{};
    std::optional<Path> file;
    std::optional<std::int64_t> line;
    bool isConditional = false;
    std::vector<Node> children;
    std::vector<std::string> ports;  ///< only for missing modules
    friend bool operator==(const Node&, const Node&) = default;
  };

  struct Issue {
    struct MissingModule {
      std::string type;
      std::string instance;
      Path file;
      std::int64_t line = 1;
      std::string message() const;
      friend bool operator==(const MissingModule&, const MissingModule&) = default;
    };
    struct DuplicateModule {
      std::string name;
      std::vector<Path> files;
      std::string message() const;
      friend bool operator==(const DuplicateModule&, const DuplicateModule&) = default;
    };
    struct UnusedFile {
      Path file;
      std::string message() const;
      friend bool operator==(const UnusedFile&, const UnusedFile&) = default;
    };
    struct SeveralTopCandidates {
      std::vector<std::string> candidates;
      std::string message() const;
      friend bool operator==(const SeveralTopCandidates&, const SeveralTopCandidates&) = default;
    };
    struct TopNotFound {
      std::string name;
      std::string message() const;
      friend bool operator==(const TopNotFound&, const TopNotFound&) = default;
    };
    struct RecursiveInstantiation {
      std::string type;
      Path file;
      std::int64_t line = 1;
      std::string message() const;
      friend bool operator==(const RecursiveInstantiation&, const RecursiveInstantiation&) = default;
    };
    /// The tree reached the node limit; the nodes beyond it are left out.
    struct TreeTruncated {
      /// The root of the unused trees, which share one limit.
      static constexpr std::string_view unusedTreesRoot = "unused:";
      std::string root;  ///< the id of the tree's root, or unusedTreesRoot
      std::int64_t nodeLimit = 0;
      std::string message() const;
      friend bool operator==(const TreeTruncated&, const TreeTruncated&) = default;
    };
    std::variant<MissingModule, DuplicateModule, UnusedFile, SeveralTopCandidates, TopNotFound,
                 RecursiveInstantiation, TreeTruncated>
        value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  std::optional<std::string> top;
  std::vector<std::string> topCandidates;
  std::optional<Node> root;
  std::vector<Node> unused;
  std::set<Path, PathTextLess> unusedTreeFiles;
  std::vector<Issue> issues;
  std::vector<Path> encryptedFiles;
  friend bool operator==(const DesignHierarchy&, const DesignHierarchy&) = default;

  /// Nodes below the root lie at most this many levels deep.
  static constexpr std::size_t ancestorLimit = 63;
  /// The most nodes one tree (and, together, the unused trees) may hold, so
  /// that wide, deep designs cost no more than this to expand.
  static constexpr std::int64_t defaultNodeLimit = 50'000;

  /// `top` names the project's top module; empty counts as none.
  static DesignHierarchy build(const std::optional<std::string>& top, const ModuleIndex::HierarchyInputs& inputs,
                               std::int64_t nodeLimit = defaultNodeLimit);

  /// The dotted instance path of a node ("" for the root), or nothing for
  /// the nodes of unused trees.
  static std::optional<std::string> displayName(const Node& node);
};

}  // namespace quarnel
