#pragma once
// What a path handed to Quarnel (on the command line, by the file manager
// or by a later launch) opens as: a folder in its project window, a project
// file through the opener, a VCD dump in the waveform viewer of the window
// that holds it, or nothing, with the sentence that says why.

#include <QString>
#include <QStringList>

#include <variant>

namespace quarnel {

struct LaunchPath {
  struct Folder {
    QString path;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct ProjectFile {
    QString path;
    friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
  };
  /// The dump shows in the window of `folder`.
  struct Dump {
    QString folder;
    QString file;
    friend bool operator==(const Dump&, const Dump&) = default;
  };
  struct Refused {
    QString sentence;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  using Target = std::variant<Folder, ProjectFile, Dump, Refused>;

  /// A dump opens in the open window whose folder holds it (the deepest),
  /// else in the nearest folder above it with a project file, else in its
  /// own folder: the viewer lives in a window, which the project around the
  /// dump gives its sources and saved views.
  static Target of(const QString& path, const QStringList& openRoots);
};

}  // namespace quarnel
