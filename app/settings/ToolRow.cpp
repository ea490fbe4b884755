/*
 * Shows how one tool was resolved and lets the user override it. The constructor decides from the
 * resolution and the model's overrides which labels and buttons exist; later calls change just the
 * texts and tones. Each show asks the model to probe the version, and updateVersion, called from
 * outside, brings the verdict and version up to date. The buttons set or clear an override in the
 * model and leave this row's widgets as they are.
 */
#include "settings/ToolRow.hpp"

#include "settings/SettingsForm.hpp"
#include "support/FileChooser.hpp"
#include "tools/ToolchainModel.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// The path is split for the chooser: "/usr/bin/yosys" opens "/usr/bin" with "yosys" selected. An
// empty path gives an empty folder and selection.
std::optional<std::filesystem::path> runExecutablePanel(QWidget* parent, const QString& toolName,
                                                        const std::filesystem::path& current) {
  return FileChooser::chooseOne(parent,
                                {.title = QObject::tr("Choose %1").arg(toolName),
                                 .message = QObject::tr("Choose the %1 executable Quarnel should use.").arg(toolName),
                                 .folder = current.parent_path(),
                                 .selected = QString::fromStdString(current.filename().string())});
}


}  // namespace

std::function<std::optional<std::filesystem::path>(QWidget*, const QString&, const std::filesystem::path&)>
    ToolRow::chooseExecutable = runExecutablePanel;

ToolRow::ToolRow(ToolchainModel& model, Tool tool, ToolResolver::Resolution resolution, QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool), resolution_(std::move(resolution)) {
  const QString name = QString::fromUtf8(executableName(tool));
  setObjectName("toolRow-" + name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(name, this);
  title->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  texts->addWidget(title);
  if (!resolution_.tool) {
    source_ = SettingsForm::caption(tr("Not found"), SettingsForm::Tone::failure, this);
    texts->addWidget(source_);
  } else {
    const auto& found = *resolution_.tool;
    // Starts empty because showVerdict sets both text and tone, and needs the label to exist.
    source_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
    showVerdict();
    texts->addWidget(source_);
    auto* path = SettingsForm::middleElided(QString::fromStdString(found.path.string()));
    path->setFont(source_->font());
    path->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(path);
  }
  for (const auto& note : resolution_.notes)
    texts->addWidget(SettingsForm::caption("⚠ " + QString::fromStdString(ToolchainModel::noteMessage(note)),
                                           SettingsForm::Tone::warning, this));
  row->addLayout(texts, 1);

  // version_ is set only when there is both a tool and a version option. showEvent and showVersion
  // test version_ alone and then dereference the other two, so this condition must keep covering
  // both.
  if (resolution_.tool && versionOption(tool_)) {
    version_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
    version_->setObjectName("toolVersion");
    version_->setWordWrap(false);
    row->addWidget(version_, 0, Qt::AlignTop);
  }
  const std::string key(executableName(tool_));
  // Without an override there is nothing to undo, and useDefault_ stays null.
  if (model_.overrides().contains(key)) {
    useDefault_ = new QPushButton(tr("Use Default"), this);
    connect(useDefault_, &QPushButton::clicked, this, [this, key] { model_.setOverride(std::nullopt, key); });
    row->addWidget(useDefault_, 0, Qt::AlignTop);
  }
  choose_ = new QPushButton(tr("Choose…"), this);
  connect(choose_, &QPushButton::clicked, this, [this, key, name] {
    // Read at the click, since updateVersion may have replaced the tool by then. A cancelled
    // choice leaves the override as it was.
    const auto current = resolution_.tool ? resolution_.tool->path : std::filesystem::path();
    if (auto chosen = chooseExecutable(this, name, current)) model_.setOverride(*chosen, key);
  });
  row->addWidget(choose_, 0, Qt::AlignTop);
  showVersion();
}

// Asking here rather than in the constructor means that a row that is never shown asks for no
// probe.
void ToolRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!version_) return;
  const auto option = versionOption(tool_);
  model_.probeVersion(resolution_.tool->path, {std::string(*option)});
}

void ToolRow::showVerdict() {
  const auto& found = *resolution_.tool;
  source_->setText(QString::fromStdString(ToolchainModel::statusLabel(found)));
  // A tool from outside the toolchains gets the warning tone only once its version is no longer
  // pending; until then it stays secondary.
  const bool doubtful = found.support == ToolResolver::Support::external && !found.isVersionPending();
  SettingsForm::setTone(source_, doubtful ? SettingsForm::Tone::warning : SettingsForm::Tone::secondary);
}

void ToolRow::updateVersion(const ToolResolver& resolver) {
  // The verdict on a tool from outside the toolchains waits for its version.
  if (resolution_.tool) {
    // The new verdict is taken only for the same path. If the resolver now picks another
    // executable, the old verdict stays, because the path shown in this row is still the old one.
    if (auto latest = resolver.resolve(resolution_.tool->name).tool; latest && latest->path == resolution_.tool->path) {
      resolution_.tool = std::move(latest);
      showVerdict();
    }
  }
  showVersion();
}

// The label stays blank both when the model holds no report for this path and when no version
// number can be read from the report.
void ToolRow::showVersion() {
  if (!version_) return;
  const auto& versions = model_.versions();
  const auto found = versions.find(resolution_.tool->path);
  std::optional<std::string> number;
  if (found != versions.end()) number = ToolResolver::parseVersion(found->second);
  version_->setText(number ? QString::fromStdString(*number) : QString());
}

}  // namespace quarnel
