/*
 * Sorts a path into a folder, a project file, a dump or a refusal by looking at the disk, without
 * opening a window. of() first turns a file URL into a plain path, then tests existence, folder
 * and suffix in that order; folderForDump() picks the window's folder for a dump.
 */
#include "shell/LaunchPath.hpp"

#include "project/ProjectFile.hpp"
#include "support/FileContainment.hpp"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

QString folderForDump(const QFileInfo& dump, const QStringList& openRoots) {
  const fs::path file = dump.absoluteFilePath().toStdString();
  QString deepest;
  // The longest root that holds the file counts as the deepest: for /w/a/sim/out.vcd, /w/a wins
  // over /w.
  for (const auto& root : openRoots)
    if (isInsideOnDisk(file, root.toStdString()) && root.size() > deepest.size()) deepest = root;
  if (!deepest.isEmpty()) return deepest;
  // The search starts in the dump's own folder; cdUp() fails at the root, which ends it.
  for (QDir folder = dump.absoluteDir();; ) {
    if (!ProjectFile::candidates(folder.absolutePath().toStdString()).empty()) return folder.absolutePath();
    if (!folder.cdUp()) break;
  }
  return dump.absolutePath();
}

}  // namespace

LaunchPath::Target LaunchPath::of(const QString& path, const QStringList& openRoots) {
  if (path.contains("://")) {
    const QUrl url(path);
    if (!url.isLocalFile()) return Refused{QObject::tr("%1 can't be opened: it isn't a file on this computer.").arg(path)};
    return of(url.toLocalFile(), openRoots);
  }
  const QFileInfo info(path);
  const QString name = QDir::toNativeSeparators(info.absoluteFilePath());
  if (!info.exists()) return Refused{QObject::tr("%1 can't be opened: there's no such file or folder.").arg(name)};
  // Tested before the suffix, so a folder named run.vcd still opens as a folder.
  if (info.isDir()) return Folder{QDir::cleanPath(info.absoluteFilePath())};
  const QString suffix = info.suffix();
  const auto named = [&](std::string_view extension) { return suffix == QLatin1StringView(extension); };
  // Project suffixes must match in case, while dump suffixes are compared in lower case below. The
  // namespace is spelled out because ProjectFile alone names LaunchPath's own struct here.
  if (named(quarnel::ProjectFile::currentExtension) || named(quarnel::ProjectFile::olderExtension))
    return ProjectFile{info.absoluteFilePath()};
  const QString lower = suffix.toLower();
  if (lower == "vcd") {
    if (!info.isReadable()) return Refused{QObject::tr("%1 can't be opened: you may not read it.").arg(name)};
    return Dump{folderForDump(info, openRoots), info.absoluteFilePath()};
  }
  if (lower == "fst")
    return Refused{QObject::tr("%1 can't be opened: the waveform viewer reads VCD dumps only; GTKWave's fst2vcd "
                               "turns an FST dump into one.")
                       .arg(name)};
  if (lower == "ghw" || lower == "lxt" || lower == "lxt2" || lower == "vzt")
    return Refused{QObject::tr("%1 can't be opened: the waveform viewer reads VCD dumps only.").arg(name)};
  return Refused{QObject::tr("%1 can't be opened: Quarnel opens folders, project files (.quarnel) and VCD "
                             "dumps (.vcd).")
                     .arg(name)};
}

}  // namespace quarnel
