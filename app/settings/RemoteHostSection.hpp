#pragma once
// The last section of the Toolchains tab: the Linux host that Vivado and
// Quartus builds run on, as three fields (host, Vivado folder, Quartus
// folder), the status of the last connection check and "Check Connection".
// The fields are the section's own copy: the model changes on Return,
// 0.6 s after the last keystroke, or when the check starts.

#include "tools/RemoteHostModel.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quarnel {

class RemoteHostSection final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* defaultVivadoFolder = "/opt/xilinx/2026.1/Vivado";
  static constexpr const char* defaultQuartusFolder = "/opt/altera/25.1std/quartus";

  RemoteHostSection(RemoteHostModel& model, QVBoxLayout* page, QWidget* parent = nullptr);

  /// The host the fields describe: each trimmed of spaces and tabs, the
  /// standard work root; none for an empty host.
  /// The work root is not a field: a stored one is kept, else the standard.
  static std::optional<RemoteHost> makeHost(const QString& host, const QString& vivado, const QString& quartus,
                                            const std::string& workRoot = "quarnel-builds");
  /// The fields from the model (each time the section is shown).
  void loadFields();
  void commit();
  void checkConnection();

  QLineEdit* hostField() const { return host_; }
  QLineEdit* vivadoField() const { return vivado_; }
  QLineEdit* quartusField() const { return quartus_; }
  QPushButton* checkButton() const { return check_; }
  /// The status lines, top to bottom.
  QStringList statusLines() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<RemoteHost> fieldsHost() const;
  void refresh();
  QLabel* addStatusLine(const QString& text, int tone);

  RemoteHostModel& model_;
  QLineEdit* host_;
  QLineEdit* vivado_;
  QLineEdit* quartus_;
  QPushButton* check_;
  QVBoxLayout* status_;
  QTimer* commitTimer_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
