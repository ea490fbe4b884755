#pragma once
// The form rows in which the user picks the chip of a project or a board:
// family, device, package and speed grade, then what the device database
// knows of the device, the build-with choice where a part builds two ways,
// and the note on where it builds. The rows edit a target the caller owns
// and bring it back into line with the database after every choice. Used by
// the New Project window's part pane, the project set-up and settings
// sheets and the board editor.
//
// The same unit holds the two texts other views show of a part: the one-line
// summary and the resources line.

#include "devices/BuildFlow.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/DeviceTarget.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;

namespace quarnel {

class OpenXC7NoteView;
class RemoteHostModel;
class RemoteHostNote;
class ToolchainModel;

class PartFields final : public QObject {
  Q_OBJECT
 public:
  /// A value the caller owns, read and written through these two.
  template <class T>
  struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
  };

  /// Adds the rows to `form`. `database` is only read and must outlive the
  /// rows; without `buildWith` there is no build-with choice; without
  /// `remoteHost` no note on remote builds, without `toolchains` none on
  /// openXC7 builds.
  PartFields(QFormLayout* form, const DeviceDatabase& database, Binding<DeviceTarget> target,
             std::optional<Binding<std::optional<BuildFlow>>> buildWith = std::nullopt,
             RemoteHostModel* remoteHost = nullptr, ToolchainModel* toolchains = nullptr);

  /// Draws the rows again from the caller's values, after the caller
  /// changed them itself.
  void refresh();

  QComboBox* familyBox() const { return family_; }
  QComboBox* deviceBox() const { return device_; }
  QComboBox* packageBox() const { return package_; }
  QComboBox* speedBox() const { return speed_; }
  QComboBox* buildWithBox() const { return buildWith_; }
  QLabel* resourcesLabel() const { return resources_; }
  RemoteHostNote* remoteHostNote() const { return remoteHostNote_; }
  OpenXC7NoteView* openXC7Note() const { return openXC7Note_; }
  /// Whether the form shows the row of one of the widgets above.
  bool isShown(QWidget* field) const;
  /// The flow the notes are given: the family's, with a Vivado part taken
  /// by openXC7 where this computer runs it and the build-with choice
  /// doesn't say Vivado.
  std::optional<BuildFlow> effectiveFlow() const;

  /// "<family> · <device>[ · <package>][ · <speed>]", display names where
  /// the database has them, ids otherwise.
  static QString summary(const DeviceTarget& target, const DeviceDatabase* database);
  /// LUT4, LUT6, CPE (grouped as the locale does), BRAM, DSP and SPRAM
  /// counts joined with " · ".
  static QString resourcesLine(const DeviceResources& resources);
  /// Whether a Vivado-family part can build with openXC7 on this computer.
  static bool buildsWithOpenXC7Here(const DeviceTarget& target, const DeviceDatabase& database);

 Q_SIGNALS:
  /// After the rows wrote a new target (or build-with choice).
  void changed();

 private:
  void choose(int axis);
  bool showsBuildWith() const;

  QFormLayout* form_;
  const DeviceDatabase& database_;
  Binding<DeviceTarget> target_;
  std::optional<Binding<std::optional<BuildFlow>>> buildWithBinding_;
  QComboBox* family_;
  QComboBox* device_;
  QComboBox* package_;
  QComboBox* speed_;
  QLabel* resources_;
  QComboBox* buildWith_;
  RemoteHostNote* remoteHostNote_ = nullptr;
  OpenXC7NoteView* openXC7Note_ = nullptr;
  bool filling_ = false;
};

}  // namespace quarnel
