#pragma once
// The user's light or dark appearance and the editor's font family and
// size, read from the preferences when made and written back at each
// change. Font changes are announced through editorFontDidChange.

#include <QFont>
#include <QPalette>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quarnel {

class Preferences;

class AppearanceSettings final : public QObject {
  Q_OBJECT
 public:
  enum class Mode { system, light, dark };

  static constexpr double minimumSize = 9, maximumSize = 24, defaultSize = 13;

  /// Reads the three keys; writes, posts and applies nothing.
  AppearanceSettings(Preferences& preferences, bool appliesToApp);
  /// The application's settings, made on first use: under tests a store
  /// of their own that leaves the application's look alone.
  static AppearanceSettings& shared();

  Mode mode() const { return mode_; }
  const std::optional<QString>& family() const { return family_; }
  double size() const { return size_; }

  /// Stores and applies the mode, even when it is the same.
  void setMode(Mode mode);
  void setFamily(std::optional<QString> family);
  /// Rounds to whole points, halves away from zero, within 9 to 24.
  void setSize(double size);
  void increaseSize() { setSize(std::min(maximumSize, size_ + 1)); }
  void decreaseSize() { setSize(std::max(minimumSize, size_ - 1)); }
  void resetSize() { setSize(defaultSize); }

  /// Gives the application the chosen look (Fusion with a light or dark
  /// palette); does nothing when this object does not apply to the app.
  void apply() const;
  /// The palette of a mode as apply() gives it ("System" is the light one).
  static QPalette palette(Mode mode);

  /// The editor's font: the family at the size, else the system's
  /// monospaced font at the size.
  QFont editorFont() const;
  /// The console's fonts, one point smaller than the editor's.
  QFont consoleFont() const;
  QFont consoleBoldFont() const;
  /// The installed fixed-pitch families, in file-manager order.
  static QStringList monospacedFamilies();

  static QString modeName(Mode mode);
  /// What a mode looks like, said under the choice.
  static QString modeDescription(Mode mode);

 Q_SIGNALS:
  void modeChanged();
  void editorFontDidChange();

 private:
  QFont fontAt(double points, bool bold) const;

  Preferences& preferences_;
  bool appliesToApp_;
  Mode mode_ = Mode::system;
  std::optional<QString> family_;
  double size_ = defaultSize;
};

}  // namespace quarnel
