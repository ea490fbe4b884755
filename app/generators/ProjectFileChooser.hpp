#pragma once
// The open panel of the generator sheets, for one file of the project
// (tests answer it in `answer`), and the copy of a file chosen from
// elsewhere into a folder of the project, since builds read only what
// lies inside it.

#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace quarnel {

struct ProjectFileChooser {
  /// One file, starting in `folder`; none when cancelled.
  static std::optional<std::filesystem::path> choose(QWidget* parent, const QString& title, const QString& message,
                                                     const QString& filter, const std::filesystem::path& folder);
  static inline std::function<std::optional<std::filesystem::path>(const QString& message)> answer;

  /// The project path of a chosen file: its own inside the project, else
  /// that of its copy in `folder` (a file already there is kept as it is).
  /// `copied` tells which; the failure is the file system's sentence.
  static std::expected<std::string, std::string> intoProject(const std::filesystem::path& file,
                                                             const std::filesystem::path& root,
                                                             std::string_view folder, bool* copied = nullptr);
};

}  // namespace quarnel
