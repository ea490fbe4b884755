/*
 * Edits a remote host in three text fields and turns the state of the model's connection check
 * into status lines. Typing restarts a timer and redraws the status from the text as it stands;
 * Return, the timer or the check button then hands the text to the model through commit. The
 * model's host and check state are both observed, and either change leads to refresh, which
 * rebuilds the status lines from scratch. The fields themselves are filled from the model at
 * construction and on each show, not on a change of the model.
 */
#include "settings/RemoteHostSection.hpp"

#include "settings/SettingsForm.hpp"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using SettingsFormTone = SettingsForm::Tone;

// Strips spaces and tabs only, so other whitespace stays. For a space, a tab, "foo" and a space,
// start stops at 2 and end at 5, which leaves the three letters; a blank text ends with start
// equal to end and gives an empty string.
QString trimmed(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.mid(start, end - start);
}

// Drops one trailing slash from the folder because the executable brings its own: "/opt/q/" with
// "/bin/vivado" gives "/opt/q/bin/vivado".
QString toolPath(const std::optional<RemoteHost>& host, const std::string& folder, const char* executable) {
  if (!host) return {};
  QString path = QString::fromStdString(folder);
  if (path.endsWith('/')) path.chop(1);
  return path + executable;
}

}  // namespace

RemoteHostSection::RemoteHostSection(RemoteHostModel& model, QVBoxLayout* page, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* section = SettingsForm::section(
      page, tr("Remote Host"),
      tr("Xilinx projects build with Vivado, Intel projects with Quartus, on a Linux machine you reach with ssh and "
         "your own key. Quarnel copies the project into ~/quarnel-builds there and brings the bitstream back."));
  // The group box becomes this widget's parent here, in place of the one passed to the
  // constructor.
  section->layout()->addWidget(this);
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  const auto field = [&](const QString& label, const QString& prompt) {
    auto* edit = new QLineEdit(this);
    edit->setPlaceholderText(prompt);
    edit->setAlignment(Qt::AlignRight);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    form->addRow(label, edit);
    connect(edit, &QLineEdit::returnPressed, this, &RemoteHostSection::commit);
    // textEdited reports the user's edits but not setText, so loadFields can fill the fields
    // without starting a commit.
    connect(edit, &QLineEdit::textEdited, this, [this] {
      commitTimer_->start();
      refresh();
    });
    return edit;
  };
  host_ = field(tr("Host"), "builder.example.com");
  vivado_ = field(tr("Vivado Folder"), defaultVivadoFolder);
  quartus_ = field(tr("Quartus Folder"), defaultQuartusFolder);
  vivado_->setText(defaultVivadoFolder);
  quartus_->setText(defaultQuartusFolder);

  auto* row = new QHBoxLayout;
  status_ = new QVBoxLayout;
  status_->setSpacing(2);
  row->addLayout(status_, 1);
  check_ = new QPushButton(tr("Check Connection"), this);
  connect(check_, &QPushButton::clicked, this, &RemoteHostSection::checkConnection);
  row->addWidget(check_, 0, Qt::AlignVCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(form);
  layout->addLayout(row);

  // A commit 0.6 s after the last keystroke; each keystroke starts it anew.
  commitTimer_ = new QTimer(this);
  commitTimer_->setSingleShot(true);
  commitTimer_->setInterval(600);
  connect(commitTimer_, &QTimer::timeout, this, &RemoteHostSection::commit);

  // Both observers redraw the status and leave the fields alone. Reloading them here would swap
  // the text for its trimmed form and move the cursor while the user is still typing.
  subscriptions_.push_back(model_.host.observe([this] { refresh(); }));
  subscriptions_.push_back(model_.checkState.observe([this] { refresh(); }));
  // Comes last because it ends in refresh, which needs the fields, the status layout and the
  // button.
  loadFields();
}

std::optional<RemoteHost> RemoteHostSection::makeHost(const QString& host, const QString& vivado,
                                                      const QString& quartus, const std::string& workRoot) {
  const QString name = trimmed(host);
  if (name.isEmpty()) return std::nullopt;
  // Empty or odd folders are accepted here; refresh finds them through validate().
  return RemoteHost{name.toStdString(), trimmed(vivado).toStdString(), trimmed(quartus).toStdString(), workRoot};
}

std::optional<RemoteHost> RemoteHostSection::fieldsHost() const {
  const auto& stored = model_.host.get();
  // A commit passes a whole host to the model, so without this the next edit would replace a
  // stored work root with the standard one.
  return makeHost(host_->text(), vivado_->text(), quartus_->text(), stored ? stored->workRoot : "quarnel-builds");
}

// With no stored host the folders return to the defaults, so folder text typed beside an empty
// host doesn't outlast the next show.
void RemoteHostSection::loadFields() {
  const auto& host = model_.host.get();
  host_->setText(host ? QString::fromStdString(host->host) : QString());
  vivado_->setText(host ? QString::fromStdString(host->vivadoFolder) : QString(defaultVivadoFolder));
  quartus_->setText(host ? QString::fromStdString(host->quartusFolder) : QString(defaultQuartusFolder));
  refresh();
}

// Stops the timer first, so that Return or the button isn't followed by a second commit of the
// same text. The text goes to the model without validation.
void RemoteHostSection::commit() {
  commitTimer_->stop();
  model_.setHost(fieldsHost());
}

void RemoteHostSection::checkConnection() {
  // The check is given no host of its own, so text typed within the last 0.6 s has to reach the
  // model first.
  commit();
  model_.check();
}

void RemoteHostSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  loadFields();
}

// The tone comes as an int cast from SettingsForm::Tone and is cast back here, which keeps that
// type out of the class declaration.
QLabel* RemoteHostSection::addStatusLine(const QString& text, int tone) {
  auto* line = SettingsForm::caption(text, SettingsFormTone(tone), this);
  status_->addWidget(line);
  return line;
}

// The button and the issues follow the typed text, while the result below follows the model's
// check state.
void RemoteHostSection::refresh() {
  // takeAt hands over the item but not its widget, so each is deleted separately. Old widgets live
  // on until the event loop runs, but statusLines reads the layout and no longer meets them.
  while (auto* item = status_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const auto typed = fieldsHost();
  const auto issues = typed ? typed->validate() : std::vector<RemoteHost::Issue>{};
  const bool checkable =
      typed && issues.empty() && !std::holds_alternative<RemoteHostModel::Checking>(model_.checkState.get());
  // A pressed button that turns off would pass the focus to the pane's first
  // button and scroll the page away from the status it is waiting for.
  if (!checkable && check_->hasFocus()) host_->setFocus();
  check_->setEnabled(checkable);
  // One issue at a time is shown, and it stands in place of the last check's result until the text
  // is valid.
  if (!issues.empty()) {
    addStatusLine(QString::fromUtf8("\u26A0 ") + QString::fromStdString(issues.front().message()), int(SettingsFormTone::warning));
    return;
  }
  const auto& host = model_.host.get();
  // One overload for each check state. It refers to locals of refresh, so it must not outlive the
  // visit below.
  struct Show {
    RemoteHostSection& self;
    const std::optional<RemoteHost>& host;
    const std::optional<RemoteHost>& typed;
    void operator()(const RemoteHostModel::Unchecked&) const {
      self.addStatusLine(typed ? tr("Not checked yet.") : tr("No host: Xilinx and Intel projects can't be built."),
                         int(SettingsFormTone::secondary));
    }
    void operator()(const RemoteHostModel::Checking&) const {
      auto* line = new QWidget(&self);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      row->addWidget(SettingsForm::busyBar(line));
      row->addWidget(SettingsForm::caption(tr("Connecting\u2026"), SettingsFormTone::secondary, line));
      row->addStretch();
      self.status_->addWidget(line);
    }
    void operator()(const RemoteHost::Status& status) const {
      toolLine(status.vivadoVersion, "Vivado", host ? toolPath(host, host->vivadoFolder, "/bin/vivado") : QString());
      if (status.license) self.addStatusLine(QString::fromStdString(*status.license), int(SettingsFormTone::secondary));
      toolLine(status.quartusVersion, "Quartus",
               host ? toolPath(host, host->quartusFolder, "/bin/quartus_sh") : QString());
    }
    // Taken by value so that the host can be filled in before the message is made: the stored one,
    // else the typed one.
    void operator()(RemoteHost::Failure failure) const {
      failure.host = host ? host->host : (typed ? typed->host : std::string());
      self.addStatusLine(QString::fromUtf8("\u2716 ") + QString::fromStdString(failure.message()), int(SettingsFormTone::failure));
    }
    // A missing version names the path under the stored folder: "/opt/altera/25.1std/quartus"
    // gives "No Quartus at /opt/altera/25.1std/quartus/bin/quartus_sh".
    void toolLine(const std::optional<std::string>& version, const char* tool, const QString& path) const {
      if (version) self.addStatusLine(QString::fromUtf8("\u2714 ") + QString::fromStdString(*version), int(SettingsFormTone::success));
      else self.addStatusLine(tr("No %1 at %2").arg(tool, path), int(SettingsFormTone::secondary));
    }
    static QString tr(const char* text) { return RemoteHostSection::tr(text); }
  };
  std::visit(Show{*this, host, typed}, model_.checkState.get());
}

QStringList RemoteHostSection::statusLines() const {
  QStringList lines;
  for (int i = 0; i < status_->count(); ++i) {
    auto* widget = status_->itemAt(i)->widget();
    // A line is either a label or a widget that holds labels, as the "Connecting…" row with its
    // busy bar does.
    if (auto* label = qobject_cast<QLabel*>(widget)) lines << label->text();
    else if (widget)
      for (auto* label : widget->findChildren<QLabel*>()) lines << label->text();
  }
  return lines;
}

}  // namespace quarnel
