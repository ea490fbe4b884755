#include "settings/RemoteHostNote.hpp"

#include "build/BuildLook.hpp"
#include "settings/SettingsWindow.hpp"
#include "tools/RemoteHostModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quarnel {

RemoteHostNote::RemoteHostNote(RemoteHostModel& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName("remoteHostNote");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  symbol_ = symbolLabel("exclamationmark.triangle", BuildPresentation::Tone::orange, this);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  button_ = new QPushButton(tr("Remote Host…"), this);
  button_->setObjectName("remoteHostButton");
  row->addWidget(symbol_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  row->addWidget(button_, 0, Qt::AlignTop);
  connect(button_, &QPushButton::clicked, this, [] { SettingsWindow::openOn(SettingsTab::toolchains); });
  subscription_ = host_.host.observe([this] { refresh(); });
  refresh();
}

void RemoteHostNote::setFlow(std::optional<BuildFlow> flow) {
  flow_ = flow;
  refresh();
}

QString RemoteHostNote::text() const { return isHidden() ? QString() : text_->text(); }

void RemoteHostNote::refresh() {
  const bool shown = flow_ == BuildFlow::vivado || flow_ == BuildFlow::quartus;
  setVisible(shown);
  if (!shown) return;
  const QString tool = flow_ == BuildFlow::vivado ? QStringLiteral("Vivado") : QStringLiteral("Quartus");
  const auto& host = host_.host.get();
  symbol_->setVisible(!host);
  button_->setVisible(!host);
  if (host) {
    text_->setText(tr("Builds with %1 on %2.").arg(tool, qText(host->host)));
    text_->setForegroundRole(QPalette::PlaceholderText);
    text_->setStyleSheet({});
  } else {
    text_->setText(tr("This part builds with %1 on a Linux machine. No remote host is set up yet, so builds "
                      "can't start.")
                       .arg(tool));
    // The text role, not the placeholder one a style sheet halves.
    text_->setForegroundRole(QPalette::WindowText);
    text_->setStyleSheet(QString("color: %1").arg(toneColor(BuildPresentation::Tone::orange, palette()).name()));
  }
}

}  // namespace quarnel
