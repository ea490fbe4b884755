#pragma once
// The files of one generator step, each written beside its place first and
// then moved there with the others, so that the step can take all of them
// back when a later part of it (the project's save) fails: a block's module
// is in the project together with its record, or neither is.

#include "support/FolderBoundary.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class StagedFiles {
 public:
  /// Files beneath `folder` (FolderBoundary).
  explicit StagedFiles(std::filesystem::path folder);
  /// Takes back whatever wasn't kept: moved files go back, new files and
  /// the folders made for them go, temporaries are removed.
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  /// Writes `text` into a temporary beside `path`, its folders made; a file
  /// that already holds exactly the text is left alone, so that its
  /// modification date tells nothing changed. The error's description on
  /// failure.
  std::expected<void, std::string> stage(const std::filesystem::path& path, std::string_view text);
  /// Moves every staged file to its place, swapping it with the file there
  /// before, which is kept aside until `keep`; a failed move puts back those
  /// moved before it.
  std::expected<void, std::string> place();
  /// The step stands: the files kept aside are removed.
  void keep();

 private:
  struct Entry {
    std::filesystem::path path;
    std::filesystem::path temporary;
    bool replaces = false;
    bool placed = false;
  };
  void takeBack();

  FolderBoundary boundary_;
  std::vector<Entry> entries_;
  std::vector<std::filesystem::path> madeFolders_;
  bool kept_ = false;
};

}  // namespace quarnel
