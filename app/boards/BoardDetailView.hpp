#pragma once
// One board of the library in full, the Boards window's detail column: its
// name, vendor and origin with the actions its origin allows, the facts
// (id, part, programmer, USB matches, documentation, note), its clocks,
// its signals as a table and the problems found in its definition. It
// changes nothing itself: every action goes to `perform`, except showing
// a user board's file in the file manager.

#include "boards/BoardLibrary.hpp"
#include "devices/DeviceDatabase.hpp"

#include <QScrollArea>
#include <QUrl>

#include <functional>
#include <optional>

namespace quarnel {

class BoardDetailView final : public QScrollArea {
  Q_OBJECT
 public:
  enum class Action { edit, duplicate, remove };

  BoardDetailView(BoardLibrary::Entry entry, const DeviceDatabase* database, std::function<void(Action)> perform,
                  QWidget* parent = nullptr);

  /// The documentation link, when its text is an http or https address.
  static std::optional<QUrl> documentationLink(const std::string& text);
  /// "27", "12.5": a clock's MHz in the user's locale, without trailing zeros.
  static QString frequencyText(double megahertz);
  /// Where a user board's file is shown; tests replace it.
  static std::function<void(const QString& path)> reveal;

 private:
  BoardLibrary::Entry entry_;
};

}  // namespace quarnel
